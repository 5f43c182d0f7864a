// The spot-price record's IndexedDB store: one record per metal holding its
// whole archive, and beside it one holding only the newest samples, so that a
// first frame can be drawn before the whole record (1.6 MB a metal) is read.

import type { Metal } from '../shared/units';
import { decodeSpotSamples, encodeSpotArchive } from './spot-codec';
import type { SpotSample } from './spot-samples';

const dbName = 'merovale-spot-archive';
const storeName = 'archives';
export const metals: readonly Metal[] = ['gold', 'silver'];

/** More than any first frame draws (the intraday chart takes the newest 120). */
export const recentSampleCount = 240;
/** The IndexedDB key of a metal's newest samples, stored beside its whole record. */
export const recentArchiveKey = (metal: Metal): string => `${metal}-recent`;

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

export function openSpotDatabase(): Promise<IDBDatabase> {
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

/**
 * Writes a metal's whole archive and its newest samples in one transaction.
 * `strict` where another copy is given up afterwards: the default lets
 * 'complete' fire before the write is on disk, and a quit right then would
 * leave neither copy.
 */
export async function putArchive(
  database: IDBDatabase,
  metal: Metal,
  list: readonly SpotSample[],
  durability: IDBTransactionDurability = 'default',
): Promise<void> {
  const tx = database.transaction(storeName, 'readwrite', { durability });
  const done = committed(tx);
  tx.objectStore(storeName).put(encodeSpotArchive(list), metal);
  tx.objectStore(storeName).put(encodeSpotArchive(list.slice(-recentSampleCount)), recentArchiveKey(metal));
  await done;
}

export async function readWholeArchives(database: IDBDatabase): Promise<Record<Metal, SpotSample[]>> {
  const store = database.transaction(storeName, 'readonly').objectStore(storeName);
  const [gold, silver] = await Promise.all(metals.map((m) => request<unknown>(store.get(m)).then(decodeSpotSamples)));
  return { gold, silver };
}

/**
 * Each metal's newest samples, or null when they are not stored apart (a
 * record of an earlier version): the whole record decides then. A metal with
 * no record at all has no samples.
 */
export async function readRecentArchives(database: IDBDatabase): Promise<Record<Metal, SpotSample[]> | null> {
  const store = database.transaction(storeName, 'readonly').objectStore(storeName);
  // Asked together, so that one round trip to the storage answers all three.
  const [keys, gold, silver] = await Promise.all([
    request(store.getAllKeys()).then((all) => new Set(all)),
    request<unknown>(store.get(recentArchiveKey('gold'))),
    request<unknown>(store.get(recentArchiveKey('silver'))),
  ]);
  if (metals.some((m) => keys.has(m) && !keys.has(recentArchiveKey(m)))) return null;
  return { gold: decodeSpotSamples(gold), silver: decodeSpotSamples(silver) };
}

export interface ArchiveWriter {
  /** Queues the metal's list, replacing any list of that metal still waiting. */
  write(metal: Metal, list: readonly SpotSample[]): void;
  /** Resolves once every list queued so far has been written (or given up). */
  written(): Promise<void>;
}

/** Writes to IndexedDB one at a time, so that only the newest list of a metal is written. */
export function createArchiveWriter(database: IDBDatabase): ArchiveWriter {
  const pending = new Map<Metal, readonly SpotSample[]>();
  let draining: Promise<void> | null = null;

  async function drain(): Promise<void> {
    for (let next = pending.entries().next(); !next.done; next = pending.entries().next()) {
      const [metal, list] = next.value;
      pending.delete(metal);
      try {
        await putArchive(database, metal, list);
      } catch {
        // As a rule the quota: keep the newer nine tenths and give up after that.
        await putArchive(database, metal, list.slice(Math.ceil(list.length / 10))).catch(() => undefined);
      }
    }
  }

  return {
    write(metal, list) {
      pending.set(metal, list);
      draining ??= drain().finally(() => {
        draining = null;
      });
    },
    async written() {
      while (draining) await draining;
    },
  };
}
