// What Mission Creep keeps on the device: the tracker list (the user's own
// record), the price source, and a cache of the last good answer per tracker
// and range. The cache can always be rebuilt from the service, so it is kept
// small and its writes may fail without a word.

import type { ProviderOption } from '../domain/feed-settings';
import type { HistoryPoint } from '../domain/long-term';
import { isRecord, readStoredJson, writeRecordJson, writeStoredJson } from '../shared/storage';
import { isUsableTime } from '../shared/times';
import type { TrackerQuote } from '../domain/symbol-history';

export interface Tracker {
  id: string;
  /** As the service reported it when the tracker was added. */
  symbol: string;
  name: string;
  /** "GBp" means pence sterling. */
  currency: string;
  range: string;
}

export interface TrackerSourceSettings {
  provider: 'yahoo' | 'custom';
  /** URL template with {symbol}, {range} and {interval}; kept when the provider goes back to "yahoo". */
  customUrl: string;
}

export interface TrackerCacheEntry {
  quote: TrackerQuote | null;
  history: HistoryPoint[];
  currency: string;
  updatedAt: number;
}

/** What a tracker's row shows; held in memory only. */
export interface TrackerState {
  quote: TrackerQuote | null;
  history: HistoryPoint[] | null;
  error: string | null;
  updatedAt: number;
}

export const trackersKey = 'merovale-mc-trackers-v1';
export const trackerSourceKey = 'merovale-mc-provider-v1';
export const trackerCacheKeyName = 'merovale-mc-cache-v1';

export const trackerSourceOptions: readonly ProviderOption[] = [
  { id: 'yahoo', label: 'Yahoo Finance — keyless (default)' },
  { id: 'custom', label: 'Custom URL…' },
];

export const defaultTrackerSource: TrackerSourceSettings = { provider: 'yahoo', customUrl: '' };

export function newTrackerId(now = Date.now(), random = Math.random()): string {
  return `t${now.toString(36)}${Math.floor(random * 1_000_000).toString(36)}`;
}

const trackerFields = ['id', 'symbol', 'name', 'currency', 'range'] as const;

function isTracker(value: unknown): value is Tracker {
  return isRecord(value) && trackerFields.every((field) => typeof value[field] === 'string');
}

export function loadTrackers(): Tracker[] {
  const stored = readStoredJson(trackersKey);
  if (!Array.isArray(stored)) return [];
  return stored.filter(isTracker).map((t) => ({ id: t.id, symbol: t.symbol, name: t.name, currency: t.currency, range: t.range }));
}

/** False, and the record-not-kept subscribers told, when the list could not be written. */
export function saveTrackers(trackers: readonly Tracker[]): boolean {
  return writeRecordJson(trackersKey, trackers);
}

export function loadTrackerSource(): TrackerSourceSettings {
  const stored = readStoredJson(trackerSourceKey);
  if (!isRecord(stored)) return { ...defaultTrackerSource };
  return {
    provider: stored.provider === 'custom' ? 'custom' : 'yahoo',
    customUrl: typeof stored.customUrl === 'string' ? stored.customUrl : '',
  };
}

export function saveTrackerSource(settings: TrackerSourceSettings): void {
  writeStoredJson(trackerSourceKey, settings);
}

export function trackerCacheKey(id: string, rangeKey: string): string {
  return `${id}::${rangeKey}`;
}

/** The stored cache as it is; entries are checked where they are used. */
export function loadTrackerCache(): Record<string, unknown> {
  const stored = readStoredJson(trackerCacheKeyName);
  return isRecord(stored) ? stored : {};
}

/**
 * Most characters the stored cache may take: about 5 % of a web view's local
 * storage, room for some 25 trackers at a daily year each, so the cache can
 * never crowd out the user's records.
 */
export const trackerCacheMaxChars = 250_000;

function entryTime(entry: unknown): number {
  return isRecord(entry) && typeof entry.updatedAt === 'number' && Number.isFinite(entry.updatedAt) ? entry.updatedAt : 0;
}

/**
 * The cache bounded for storage: only the entries of `trackers`, and within
 * `maxChars` the entries of each tracker's current range first, then the
 * newest. An entry that does not fit is left out, never cut.
 */
export function boundTrackerCache(
  cache: Record<string, unknown>,
  trackers: readonly Tracker[],
  maxChars = trackerCacheMaxChars,
): Record<string, unknown> {
  const current = new Set(trackers.map((t) => trackerCacheKey(t.id, t.range)));
  const ids = new Set(trackers.map((t) => t.id));
  const kept = Object.entries(cache).filter(([key]) => ids.has(key.slice(0, key.lastIndexOf('::'))));
  kept.sort(([ka, a], [kb, b]) => Number(current.has(kb)) - Number(current.has(ka)) || entryTime(b) - entryTime(a));
  const bounded: Record<string, unknown> = {};
  // The JSON of n entries is 1 + the sum of (key + value + 2) characters: braces, colons and commas.
  let used = 1;
  for (const [key, entry] of kept) {
    const size = JSON.stringify(key).length + JSON.stringify(entry).length + 2;
    if (used + size > maxChars) continue;
    bounded[key] = entry;
    used += size;
  }
  return bounded;
}

/**
 * Writes the cache bounded to the stored tracker list (written at every change,
 * so it is the list of the moment). A failed write is ignored.
 */
export function saveTrackerCache(cache: Record<string, unknown>): void {
  writeStoredJson(trackerCacheKeyName, boundTrackerCache(cache, loadTrackers()));
}

/** Sets one entry; the cache is read and written back in one step, so close answers keep each other's entries. */
export function putTrackerCacheEntry(id: string, rangeKey: string, entry: TrackerCacheEntry): void {
  const cache = loadTrackerCache();
  cache[trackerCacheKey(id, rangeKey)] = entry;
  saveTrackerCache(cache);
}

/** Drops the entries of trackers no longer in the stored list. */
export function pruneTrackerCache(): void {
  saveTrackerCache(loadTrackerCache());
}

function isPoint(value: unknown): value is HistoryPoint {
  return isRecord(value) && isUsableTime(value.t) && Number.isFinite(value.price) && (value.price as number) > 0;
}

function storedQuote(value: unknown): TrackerQuote | null {
  if (!isRecord(value)) return null;
  const { price, previousClose, changeAbs, changePct } = value;
  const numbers = [price, previousClose, changeAbs, changePct];
  if (!numbers.every((n) => typeof n === 'number' && Number.isFinite(n)) || !((previousClose as number) > 0)) return null;
  return { price: price as number, previousClose: previousClose as number, changeAbs: changeAbs as number, changePct: changePct as number };
}

/**
 * The shown state of the cached answer for a tracker at a range, or null. The
 * stored entry is read defensively: a hand-edited cache must not reach the
 * drawing as text or NaN.
 */
export function cachedTrackerState(id: string, rangeKey: string): TrackerState | null {
  const entry = loadTrackerCache()[trackerCacheKey(id, rangeKey)];
  if (!isRecord(entry)) return null;
  const history = Array.isArray(entry.history) ? entry.history.filter(isPoint) : null;
  return {
    quote: storedQuote(entry.quote),
    history,
    error: null,
    updatedAt: typeof entry.updatedAt === 'number' ? entry.updatedAt : 0,
  };
}
