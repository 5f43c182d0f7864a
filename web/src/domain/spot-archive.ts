// Where the spot-price record is kept. Two full archives (100,000 samples per
// metal) would fill local storage on their own, crowding out the ledgers, the
// PIN and the settings, so the archives live in IndexedDB, which has its own
// room. Archives that earlier versions kept in local storage move there on the
// first read; where IndexedDB cannot be used at all, local storage serves.
//
// `preloadSpotArchives` must finish before the first `loadSpotSamples`; the
// page awaits it before it renders. Reading the whole record takes a few
// hundred milliseconds while a first frame draws only the newest samples, so
// `preloadRecentSpotSamples` lets the page render from those; the whole
// record is read once that frame is on screen. Which saves are written meanwhile is the
// record state's to decide (spot-record-state.ts).

import { withTimeout } from '../shared/time-limit';
import type { Metal } from '../shared/units';
import { type ArchiveWriter, createArchiveWriter, metals, openSpotDatabase, readRecentArchives, readWholeArchives } from './spot-idb';
import { hasLocalArchive, moveLocalArchives, readLocalArchive, writeLocalArchive } from './spot-local';
import { type SpotRecordEvent, type SpotRecordState, heldSamples, nextSpotRecord, unreadSpotRecord } from './spot-record-state';
import type { SpotSample } from './spot-samples';

// Long enough for a busy machine; a store that never answers must not keep the page blank.
const preloadTimeoutMs = 10_000;

export type SpotArchiveBackend = 'indexeddb' | 'local';

class NoAnswer extends Error {
  constructor() {
    super('IndexedDB did not answer');
  }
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
  /**
   * The metal's archive as read at start (or as last saved), oldest first;
   * only its newest samples until `preload` has finished. A load after that
   * hands over the whole record: until then, saves grown from the newest
   * samples are joined to it.
   */
  load(metal: Metal): SpotSample[];
  /**
   * Stores the metal's archive (best effort, no message); ignored until the
   * archives are read. Writes to IndexedDB run one at a time, and only the
   * newest list of a metal still waiting is written.
   */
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
  const states: Record<Metal, SpotRecordState> = { gold: unreadSpotRecord, silver: unreadSpotRecord };
  let writer: ArchiveWriter | null = null;
  let database: IDBDatabase | null = null;
  let opening: Promise<IDBDatabase> | null = null;
  const sharedDatabase = () => (opening ??= openSpotDatabase());
  let preloading: Promise<void> | null = null;
  let recentReading: Promise<void> | null = null;
  // The newest samples' read found IndexedDB silent: the whole record's read does not wait for it again.
  let unanswered = false;

  function apply(metal: Metal, event: SpotRecordEvent): void {
    const { state, write } = nextSpotRecord(states[metal], event);
    states[metal] = state;
    if (!write) return;
    if (state.kind === 'local') writeLocalArchive(metal, write, state.limit);
    else writer?.write(metal, write);
  }

  async function readWhole(cancelled: () => boolean): Promise<{ database: IDBDatabase; lists: Record<Metal, SpotSample[]> }> {
    const opened = await sharedDatabase();
    const lists = await moveLocalArchives(opened, await readWholeArchives(opened), cancelled);
    return { database: opened, lists };
  }

  function preload(): Promise<void> {
    preloading ??= (async () => {
      let gaveUp = false;
      try {
        if (typeof globalThis.indexedDB === 'undefined') throw new Error('no IndexedDB');
        if (unanswered) throw new NoAnswer();
        const work = readWhole(() => gaveUp);
        // An answer after the time-out must not replace what the page already uses.
        work.then(
          (late) => {
            if (gaveUp) late.database.close();
          },
          () => undefined,
        );
        const read = await withTimeout(
          preloadTimeoutMs,
          () => work,
          () => new NoAnswer(),
        );
        database = read.database;
        writer = createArchiveWriter(read.database);
        for (const metal of metals) apply(metal, { type: 'wholeRead', samples: read.lists[metal] });
      } catch {
        gaveUp = true;
        for (const metal of metals) apply(metal, { type: 'localRead', ...readLocalArchive(metal) });
      }
    })();
    return preloading;
  }

  function preloadRecent(): Promise<void> {
    recentReading ??= (async () => {
      if (typeof globalThis.indexedDB === 'undefined') return preload();
      // An archive still in local storage joins only the whole record's read.
      if (metals.some(hasLocalArchive)) return preload();
      let recent: Record<Metal, SpotSample[]> | null = null;
      try {
        // Asked before the whole record, so that its read never queues behind the larger one.
        recent = await withTimeout(
          preloadTimeoutMs,
          () => sharedDatabase().then(readRecentArchives),
          () => new NoAnswer(),
        );
      } catch (error) {
        unanswered = error instanceof NoAnswer;
      }
      if (!recent) return preload();
      // Ignored by a record already read whole. The whole record's read is
      // its holder's to start (`preload`), once the first frame is drawn.
      for (const metal of metals) apply(metal, { type: 'recentRead', samples: recent[metal] });
    })();
    return recentReading;
  }

  function load(metal: Metal): SpotSample[] {
    const list = heldSamples(states[metal]);
    apply(metal, { type: 'taken' });
    return list;
  }

  return {
    preload,
    preloadRecent,
    load,
    partial: () => metals.some((m) => states[m].kind === 'recent'),
    save: (metal, list) => apply(metal, { type: 'save', list }),
    saved: async () => {
      await writer?.written();
    },
    backend: () => (metals.some((m) => states[m].kind === 'local' || states[m].kind === 'unread') ? 'local' : 'indexeddb'),
    close: () => {
      database?.close();
      database = null;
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
export const spotArchivePartial = (): boolean => spotArchive.partial();
