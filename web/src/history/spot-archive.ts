// Where the spot-price record is kept. Two full archives (100,000 samples per
// metal) would fill local storage on their own, crowding out the ledgers, the
// PIN and the settings, so the archives live in IndexedDB, which has its own
// room: one record per metal holding a Float64Array of [time, price, ...]
// pairs (16 bytes a sample, copied whole rather than serialised).
//
// Archives kept in local storage by earlier versions are read once, written
// to IndexedDB and removed from local storage only after that write has
// committed. Where IndexedDB cannot be used at all, local storage serves,
// limited so that it keeps room for everything else.
//
// `preloadSpotArchives` must finish before the first `loadSpotSamples`; the
// page awaits it before it renders. Saves made before then are ignored: a
// caller that has not seen the stored record could only overwrite it.
//
// Reading 1.6 MB per metal from IndexedDB takes a few hundred milliseconds,
// while a first frame draws only the newest samples. So every write also
// stores the newest `recentSampleCount` samples as a record of their own, and
// `preloadRecentSpotSamples` lets the page render from those; the whole
// record follows moments later (`preloadSpotArchives`), and saves wait for it.

import type { Metal } from '../shared/units';
import { readStoredJson, removeStored, writeStoredJson } from '../shared/storage';
import { type SpotSample, readSpotSamples, spotSampleCap, withWholeRecord } from './spot-samples';
import { usableNumber } from '../shared/numbers';
import { isUsableTime } from '../shared/times';

export const spotArchiveKeys: Record<Metal, string> = {
  gold: 'merovale-goldhist-v1',
  silver: 'merovale-silverhist-v1',
};

const dbName = 'merovale-spot-archive';
/** More than any first frame draws (the intraday chart takes the newest 120). */
export const recentSampleCount = 240;
/** The IndexedDB key of a metal's newest samples, stored beside its whole record. */
export const recentArchiveKey = (metal: Metal): string => `${metal}-recent`;
const storeName = 'archives';
const metals: readonly Metal[] = ['gold', 'silver'];

/** Newest samples per metal that the local-storage fallback keeps (about 0.8 M characters). */
export const localFallbackSamples = 20_000;
// Long enough for a busy machine; a store that never answers must not keep the page blank.
const preloadTimeoutMs = 10_000;

export type SpotArchiveBackend = 'indexeddb' | 'local';

interface StoredArchive {
  v: 1;
  samples: Float64Array;
  /** Which samples (by position, not by pair) the AI read; a record without it has none. */
  viaAi?: Uint32Array;
}

function aiPositions(list: readonly SpotSample[]): Uint32Array {
  const positions: number[] = [];
  for (let i = 0; i < list.length; i += 1) if (list[i].viaAi === true) positions.push(i);
  return Uint32Array.from(positions);
}

export function encodeSpotSamples(list: readonly SpotSample[]): Float64Array {
  const packed = new Float64Array(list.length * 2);
  for (let i = 0; i < list.length; i += 1) {
    packed[2 * i] = list[i].time;
    packed[2 * i + 1] = list[i].price;
  }
  return packed;
}

// By its tag rather than `instanceof`: a structured clone may come from
// another realm's Float64Array (a worker's, or a test's IndexedDB).
function isFloat64Array(value: unknown): value is Float64Array {
  return Object.prototype.toString.call(value) === '[object Float64Array]';
}

export function decodeSpotSamples(value: unknown): SpotSample[] {
  const stored = value as Partial<StoredArchive> | null;
  const packed = stored?.samples;
  if (!isFloat64Array(packed)) return [];
  const marks = stored?.viaAi;
  const byAi = new Set(Object.prototype.toString.call(marks) === '[object Uint32Array]' ? marks : []);
  const list: SpotSample[] = [];
  for (let i = 0; i + 1 < packed.length; i += 2) {
    const time = packed[i];
    const price = packed[i + 1];
    if (isUsableTime(time) && usableNumber(price) !== null) list.push(byAi.has(i / 2) ? { price, time, viaAi: true } : { price, time });
  }
  return list.length > spotSampleCap ? list.slice(list.length - spotSampleCap) : list;
}

function request<T>(req: IDBRequest<T>): Promise<T> {
  return new Promise((resolve, reject) => {
    req.onsuccess = () => resolve(req.result);
    req.onerror = () => reject(req.error ?? new Error('IndexedDB request failed'));
  });
}

function committed(tx: IDBTransaction): Promise<void> {
  return new Promise((resolve, reject) => {
    tx.oncomplete = () => resolve();
    tx.onerror = () => reject(tx.error ?? new Error('IndexedDB transaction failed'));
    tx.onabort = () => reject(tx.error ?? new Error('IndexedDB transaction aborted'));
  });
}

function openDatabase(): Promise<IDBDatabase> {
  return new Promise((resolve, reject) => {
    const req = globalThis.indexedDB.open(dbName, 1);
    req.onupgradeneeded = () => {
      if (!req.result.objectStoreNames.contains(storeName)) req.result.createObjectStore(storeName);
    };
    req.onsuccess = () => resolve(req.result);
    req.onerror = () => reject(req.error ?? new Error('IndexedDB open failed'));
    req.onblocked = () => reject(new Error('IndexedDB open blocked'));
  });
}

// `strict` where local storage gives up its copy afterwards: the default lets
// 'complete' fire before the write is on disk, and a quit right then would
// leave neither copy.
async function putArchive(
  database: IDBDatabase,
  metal: Metal,
  list: readonly SpotSample[],
  durability: IDBTransactionDurability = 'default',
): Promise<void> {
  const tx = database.transaction(storeName, 'readwrite', { durability });
  const done = committed(tx);
  const newest = list.slice(-recentSampleCount);
  const record: StoredArchive = { v: 1, samples: encodeSpotSamples(list), viaAi: aiPositions(list) };
  const recent: StoredArchive = { v: 1, samples: encodeSpotSamples(newest), viaAi: aiPositions(newest) };
  tx.objectStore(storeName).put(record, metal);
  tx.objectStore(storeName).put(recent, recentArchiveKey(metal));
  await done;
}

function readLocal(metal: Metal): SpotSample[] {
  return readSpotSamples(readStoredJson(spotArchiveKeys[metal]));
}

interface Preloaded {
  database: IDBDatabase;
  lists: Record<Metal, SpotSample[]>;
}

async function preloadIndexedDb(open: () => Promise<IDBDatabase>, cancelled: () => boolean): Promise<Preloaded> {
  const database = await open();
  const tx = database.transaction(storeName, 'readonly');
  const store = tx.objectStore(storeName);
  const [gold, silver] = await Promise.all(metals.map((m) => request<unknown>(store.get(m))));
  const stored: Record<Metal, unknown> = { gold, silver };
  const lists = {} as Record<Metal, SpotSample[]>;
  const moves: Metal[] = [];
  for (const metal of metals) {
    lists[metal] = decodeSpotSamples(stored[metal]);
    if (readStoredJson(spotArchiveKeys[metal]) !== undefined) {
      // Both copies can exist after an interrupted move or a session that fell
      // back to local storage; merged, the IndexedDB copy wins at equal times.
      const legacy = readLocal(metal);
      if (legacy.length > 0) lists[metal] = mergeByTime(lists[metal], legacy);
      moves.push(metal);
    }
  }
  for (const metal of moves) {
    if (cancelled()) break;
    await putArchive(database, metal, lists[metal], 'strict');
    if (!cancelled()) removeStored(spotArchiveKeys[metal]);
  }
  return { database, lists };
}

function mergeByTime(current: SpotSample[], older: SpotSample[]): SpotSample[] {
  const byTime = new Map<number, SpotSample>();
  for (const s of older) byTime.set(s.time, s);
  for (const s of current) byTime.set(s.time, s);
  const list = [...byTime.values()].sort((a, b) => a.time - b.time);
  return list.length > spotSampleCap ? list.slice(list.length - spotSampleCap) : list;
}

class NoAnswer extends Error {
  constructor() {
    super('IndexedDB did not answer');
  }
}

function withTimeout<T>(work: Promise<T>, ms: number): Promise<T> {
  return new Promise((resolve, reject) => {
    const timer = setTimeout(() => reject(new NoAnswer()), ms);
    work.then(
      (value) => {
        clearTimeout(timer);
        resolve(value);
      },
      (error: unknown) => {
        clearTimeout(timer);
        reject(error instanceof Error ? error : new Error(String(error)));
      },
    );
  });
}

// Null when the newest samples are not stored apart (a record of an earlier
// version, or an archive still in local storage): the whole record decides.
// A metal with no record at all has no samples.
async function readRecent(database: IDBDatabase): Promise<Record<Metal, SpotSample[]> | null> {
  if (metals.some((m) => readStoredJson(spotArchiveKeys[m]) !== undefined)) return null;
  const store = database.transaction(storeName, 'readonly').objectStore(storeName);
  const keys = new Set(await request(store.getAllKeys()));
  if (metals.some((m) => keys.has(m) && !keys.has(recentArchiveKey(m)))) return null;
  const read = (m: Metal) =>
    keys.has(recentArchiveKey(m)) ? request<unknown>(store.get(recentArchiveKey(m))).then(decodeSpotSamples) : Promise.resolve([]);
  const [gold, silver] = await Promise.all(metals.map(read));
  return { gold, silver };
}

export interface SpotArchive {
  /** Reads both archives (moving any from local storage). Never rejects; runs once. */
  preload(): Promise<void>;
  /**
   * Resolves once `load` gives at least each metal's newest samples: from
   * their own record when it is stored, else when `preload` has finished.
   * Starts `preload`. Never rejects.
   */
  preloadRecent(): Promise<void>;
  /** The metal's archive as read at start (or as last saved), oldest first; only its newest samples until `preload` has finished. */
  load(metal: Metal): SpotSample[];
  /** Stores the metal's archive (best effort); ignored until the archives are read. */
  save(metal: Metal, list: SpotSample[]): void;
  /** True while `load` gives only the newest samples, the whole record still being read. */
  partial(): boolean;
  /** Resolves once every save made so far has been written. */
  saved(): Promise<void>;
  backend(): SpotArchiveBackend;
  /** Lets the database go; a new archive reads storage afresh. */
  close(): void;
}

/** One spot-price record in storage; the page keeps one, `spotArchive`. */
export function createSpotArchive(): SpotArchive {
  let ready = false;
  let backend: SpotArchiveBackend = 'local';
  let db: IDBDatabase | null = null;
  let preloading: Promise<void> | null = null;
  let recentReading: Promise<void> | null = null;
  let handedRecent = false;
  // The newest samples handed out before the whole record was read, and that record.
  const handed: Record<Metal, SpotSample[]> = { gold: [], silver: [] };
  const whole: Record<Metal, SpotSample[]> = { gold: [], silver: [] };
  // The newest samples' read found IndexedDB silent: the whole record's read does not wait for it again.
  let unanswered = false;
  let opening: Promise<IDBDatabase> | null = null;
  const sharedDatabase = () => (opening ??= openDatabase());
  const held: Record<Metal, SpotSample[]> = { gold: [], silver: [] };
  const localLimit: Record<Metal, number> = { gold: localFallbackSamples, silver: localFallbackSamples };
  const pending = new Map<Metal, SpotSample[]>();
  let draining: Promise<void> | null = null;

  function preloadLocal(): void {
    backend = 'local';
    db = null;
    for (const metal of metals) {
      held[metal] = readLocal(metal);
      // Never shrink what an earlier version already stored here.
      localLimit[metal] = Math.max(localFallbackSamples, held[metal].length);
    }
  }

  function preload(): Promise<void> {
    preloading ??= (async () => {
      let gaveUp = false;
      try {
        if (typeof globalThis.indexedDB === 'undefined') throw new Error('no IndexedDB');
        if (unanswered) throw new NoAnswer();
        const work = preloadIndexedDb(sharedDatabase, () => gaveUp);
        // An answer after the time-out must not replace what the page already uses.
        work.then(
          (late) => {
            if (gaveUp) late.database.close();
          },
          () => undefined,
        );
        const { database, lists } = await withTimeout(work, preloadTimeoutMs);
        db = database;
        backend = 'indexeddb';
        whole.gold = lists.gold;
        whole.silver = lists.silver;
        held.gold = lists.gold;
        held.silver = lists.silver;
      } catch {
        gaveUp = true;
        preloadLocal();
      }
      ready = true;
    })();
    return preloading;
  }

  function preloadRecent(): Promise<void> {
    recentReading ??= (async () => {
      if (typeof globalThis.indexedDB === 'undefined') return preload();
      // Asked before the whole record, so that its read never queues behind the larger one.
      let recent: Record<Metal, SpotSample[]> | null = null;
      try {
        recent = await withTimeout(
          sharedDatabase().then((database) => readRecent(database)),
          preloadTimeoutMs,
        );
      } catch (error) {
        unanswered = error instanceof NoAnswer;
      }
      if (!recent || ready) return preload();
      held.gold = recent.gold;
      held.silver = recent.silver;
      handedRecent = true;
      handed.gold = recent.gold;
      handed.silver = recent.silver;
      void preload();
    })();
    return recentReading;
  }

  function load(metal: Metal): SpotSample[] {
    return held[metal];
  }

  function writeLocal(metal: Metal, list: readonly SpotSample[]): void {
    const limit = localLimit[metal];
    const kept = list.length > limit ? list.slice(list.length - limit) : list;
    if (writeStoredJson(spotArchiveKeys[metal], kept)) return;
    writeStoredJson(spotArchiveKeys[metal], kept.slice(Math.ceil(kept.length / 10)));
  }

  async function drain(): Promise<void> {
    while (pending.size > 0 && db) {
      const [metal, list] = pending.entries().next().value as [Metal, SpotSample[]];
      pending.delete(metal);
      try {
        await putArchive(db, metal, list);
      } catch {
        // As a rule the quota: keep the newer nine tenths and give up after that.
        await putArchive(db, metal, list.slice(Math.ceil(list.length / 10))).catch(() => undefined);
      }
    }
  }

  /**
   * Stores the metal's archive (best effort, no message). Writes to IndexedDB
   * run one at a time; a save made while one is running replaces any save of
   * the same metal still waiting, so only the newest list is written.
   */
  function save(metal: Metal, given: SpotSample[]): void {
    // A list grown from the newest samples alone (saved before its holder took
    // in the whole record) stands for the whole record with its changes.
    const tail = handed[metal];
    const list =
      ready && backend === 'indexeddb' && tail.length > 0 && given.includes(tail[0])
        ? (withWholeRecord(whole[metal], tail, given) as SpotSample[])
        : given;
    // Lists are replaced, never changed in place: the same list is already
    // stored (the dashboard saves what it loaded once at start).
    if (!ready || list === held[metal]) return;
    held[metal] = list;
    if (backend === 'local') {
      writeLocal(metal, list);
      return;
    }
    pending.set(metal, list);
    draining ??= drain().finally(() => {
      draining = null;
    });
  }

  async function saved(): Promise<void> {
    while (draining) await draining;
  }

  return {
    preload,
    preloadRecent,
    load,
    partial: () => handedRecent && !ready,
    save,
    saved,
    backend: () => backend,
    close: () => {
      db?.close();
      db = null;
      void opening?.then(
        (d) => d.close(),
        () => undefined,
      );
    },
  };
}

export const spotArchive = createSpotArchive();

export const preloadSpotArchives = (): Promise<void> => spotArchive.preload();
export const preloadRecentSpotSamples = (): Promise<void> => spotArchive.preloadRecent();
export const loadSpotSamples = (metal: Metal): SpotSample[] => spotArchive.load(metal);
export const saveSpotSamples = (metal: Metal, list: SpotSample[]): void => spotArchive.save(metal, list);
export const spotArchivesSaved = (): Promise<void> => spotArchive.saved();
export const spotArchiveBackend = (): SpotArchiveBackend => spotArchive.backend();
export const spotArchivePartial = (): boolean => spotArchive.partial();
