// The spot-price record in local storage: where earlier versions kept it, and
// the fallback where IndexedDB cannot be used, limited there so that the
// ledgers, the PIN and the settings still fit beside it.

import { readStoredJson, removeStored, writeStoredJson } from '../shared/storage';
import type { Metal } from '../shared/units';
import { metals, putArchive } from './spot-idb';
import { type SpotSample, mergeSpotSamples, readSpotSamples } from './spot-samples';

export const spotArchiveKeys: Record<Metal, string> = {
  gold: 'merovale-goldhist-v1',
  silver: 'merovale-silverhist-v1',
};

/** Newest samples per metal that the local-storage fallback keeps (about 0.8 M characters). */
export const localFallbackSamples = 20_000;

export interface LocalArchive {
  samples: SpotSample[];
  /** How many samples its writes keep: never fewer than an earlier version already stored. */
  limit: number;
}

/**
 * Whether local storage holds an archive of the metal to move: a list with a
 * readable sample, or an empty one. A value with no sample in it (a string, a
 * number, a list of junk) may be a record damaged by something else; it is
 * left exactly as stored.
 */
export function hasLocalArchive(metal: Metal): boolean {
  const value = readStoredJson(spotArchiveKeys[metal]);
  return Array.isArray(value) && (value.length === 0 || readSpotSamples(value).length > 0);
}

export function readLocalArchive(metal: Metal): LocalArchive {
  const samples = readSpotSamples(readStoredJson(spotArchiveKeys[metal]));
  return { samples, limit: Math.max(localFallbackSamples, samples.length) };
}

/** Best effort: on a full quota the newer nine tenths, then nothing more. */
export function writeLocalArchive(metal: Metal, list: readonly SpotSample[], limit: number): void {
  const kept = list.length > limit ? list.slice(list.length - limit) : list;
  if (writeStoredJson(spotArchiveKeys[metal], kept)) return;
  writeStoredJson(spotArchiveKeys[metal], kept.slice(Math.ceil(kept.length / 10)));
}

/**
 * Moves any archive left in local storage into IndexedDB, merged with what is
 * there (both copies exist after an interrupted move or a session that fell
 * back to local storage; the IndexedDB sample wins at equal times). The local
 * copy goes only after its write has committed, and stays when the move is
 * given up meanwhile. Gives the lists as they now stand.
 */
export async function moveLocalArchives(
  database: IDBDatabase,
  stored: Record<Metal, SpotSample[]>,
  cancelled: () => boolean,
): Promise<Record<Metal, SpotSample[]>> {
  const lists = { ...stored };
  const moves = metals.filter(hasLocalArchive);
  for (const metal of moves) {
    const legacy = readLocalArchive(metal).samples;
    if (legacy.length > 0) lists[metal] = mergeSpotSamples(lists[metal], legacy);
  }
  for (const metal of moves) {
    if (cancelled()) break;
    await putArchive(database, metal, lists[metal], 'strict');
    if (!cancelled()) removeStored(spotArchiveKeys[metal]);
  }
  return lists;
}
