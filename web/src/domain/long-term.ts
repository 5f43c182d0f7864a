// Long-term price series (monthly history) of each metal: requests, caches
// and the memo that keeps a failing source from being asked again on every
// refresh. Nothing is held in memory: the caches live in local storage, and
// every write re-reads its map and replaces only its own slot, because both
// metals load at the same time. The 24-hour summary is in ohlc-24h.ts.

import type { FeedChoice } from './feed-types';
import { goldApiHost } from '../native/hosts';
import { FeedTimeoutError, feedFetchJson } from '../native/feed-fetch';
import { HttpError, isAuthOrLimitError } from '../native/net';
import { isCancelledRequest } from '../native/http';
import { failureText } from '../shared/failure-text';
import { isRecord, readStoredJson, removeStored, writeStoredJson } from '../shared/storage';
import { isPoint, parseChartHistory, parseGoldApiHistory } from './long-term-parsers';

export type LongTermSlot = 'goldLt' | 'silverLt';

export interface HistoryPoint {
  t: number;
  price: number;
}

export interface LongTermCacheEntry {
  url: string;
  at: number;
  data: HistoryPoint[];
}

export interface LongTermFailure {
  id: string;
  at: number;
  message: string;
}

export const longTermCacheKey = 'merovale-lt-cache-v1';
export const longTermFailKey = 'merovale-lt-fail-v1';

export const longTermFreshMs = 86_400_000;
export const longTermFailureMemoMs = 1_800_000;
export const historyLookbackSeconds = 632_448_000;

export const goldApiKeyNotSet = 'Gold API key not set — open ⚙ Data Sources';
const noUsableHistory = 'No usable history in the Gold API response';
const historyRequestFailed = 'Gold API history request failed';
const unrecognisedLongTerm = 'Unrecognised long-term response format from custom URL';

export function metalSymbol(slot: string): 'XAU' | 'XAG' {
  return slot === 'goldLt' ? 'XAU' : 'XAG';
}

/** The id of the slot's source, or null when the slot has none (off, or a blank URL). */
export function longTermCacheId(slot: string, choice: FeedChoice): string | null {
  if (choice.provider === 'gold-api-history') return `gapi:${metalSymbol(slot)}:full`;
  if (choice.provider === 'custom') {
    const url = choice.customUrl.trim();
    return url === '' ? null : url;
  }
  return null;
}

// A time stamp from the future (the clock was put back) counts as old, so a
// cache or a remembered failure can never outlive its limit.
export function isYounger(at: number, now: number, limitMs: number): boolean {
  const age = now - at;
  return age >= 0 && age < limitMs;
}

export function readMap(key: string): Record<string, unknown> {
  const stored = readStoredJson(key);
  return isRecord(stored) ? stored : {};
}

export function writeMember(key: string, slot: string, value: unknown): void {
  const map = readMap(key);
  map[slot] = value;
  writeStoredJson(key, map);
}

// A cached series is only trusted once each point is a real point: a damaged
// entry must not reach the charts.
function usableEntry(value: unknown, id: string): LongTermCacheEntry | null {
  if (!isRecord(value) || value.url !== id || typeof value.at !== 'number' || !Array.isArray(value.data)) return null;
  if (value.data.length < 2) return null;
  const data = value.data.filter(isPoint).map((p) => ({ t: p.t, price: p.price }));
  return data.length >= 2 ? { url: id, at: value.at, data } : null;
}

// The native client fails with its plain error text; the browser's fetch with
// a TypeError. Neither reached the service, so neither says anything useful.
function isTransportFailure(failure: unknown): boolean {
  return typeof failure === 'string' || failure instanceof TypeError;
}

export async function fetchGoldApiHistory(slot: string, choice: FeedChoice): Promise<HistoryPoint[]> {
  const key = choice.apiKey.trim();
  if (key === '') throw new Error(goldApiKeyNotSet);
  const now = Math.floor(Date.now() / 1000);
  let pending: unknown = new Error(noUsableHistory);
  for (const start of [0, now - historyLookbackSeconds]) {
    const query = `symbol=${metalSymbol(slot)}&startTimestamp=${start}&endTimestamp=${now}&groupBy=month&aggregation=avg&orderBy=asc`;
    try {
      const series = parseGoldApiHistory(await feedFetchJson(`https://${goldApiHost}/history?${query}`, { 'x-api-key': key }));
      if (series) return series;
      pending = new Error(noUsableHistory);
    } catch (error) {
      if (isCancelledRequest(error)) throw error;
      pending = error;
      // A refused key or a rate limit holds for any range; a host that did not
      // answer will not answer a shorter range within the same refresh either.
      if (isAuthOrLimitError(error) || error instanceof FeedTimeoutError) break;
    }
  }
  throw isTransportFailure(pending) ? new Error(historyRequestFailed) : pending;
}

// Rebuilds a remembered failure so that its text form is exactly the stored
// text, and an HTTP failure is again an HttpError.
function replayFailure(message: string): unknown {
  const http = /^HttpError: HTTP (\d{3}) from (.*)$/.exec(message);
  if (http) return new HttpError(Number(http[1]), http[2]);
  const colon = message.indexOf(': ');
  if (colon <= 0) return message;
  const error = new Error(message.slice(colon + 2));
  error.name = message.slice(0, colon);
  return error;
}

// Loads of the same slot, source and key that overlap share one request: the
// metal card and the Global Markets series ask for the gold history together
// at every refresh, and a first answer fills the cache for the rest.
const inFlight = new Map<string, Promise<HistoryPoint[] | null>>();

/**
 * The slot's series: from a cache younger than 24 hours, else fetched; null
 * when the slot has no source. A failure is remembered for 30 minutes and
 * replayed without a request.
 */
export function loadLongTermHistory(slot: LongTermSlot, choice: FeedChoice): Promise<HistoryPoint[] | null> {
  const id = longTermCacheId(slot, choice);
  if (id === null) return Promise.resolve(null);
  const key = JSON.stringify([slot, id, choice.apiKey.trim()]);
  const pending = inFlight.get(key);
  if (pending) return pending;
  const started = loadUnshared(slot, choice, id).finally(() => inFlight.delete(key));
  inFlight.set(key, started);
  return started;
}

async function loadUnshared(slot: LongTermSlot, choice: FeedChoice, id: string): Promise<HistoryPoint[] | null> {
  const now = Date.now();
  const cached = usableEntry(readMap(longTermCacheKey)[slot], id);
  if (cached && isYounger(cached.at, now, longTermFreshMs)) return cached.data;
  const memo = readMap(longTermFailKey)[slot];
  if (
    isRecord(memo) &&
    memo.id === id &&
    typeof memo.at === 'number' &&
    typeof memo.message === 'string' &&
    isYounger(memo.at, now, longTermFailureMemoMs)
  ) {
    throw replayFailure(memo.message);
  }
  let series: HistoryPoint[];
  try {
    if (choice.provider === 'gold-api-history') {
      series = await fetchGoldApiHistory(slot, choice);
    } else {
      const parsed = parseChartHistory(await feedFetchJson(id));
      if (!parsed) throw new Error(unrecognisedLongTerm);
      series = parsed;
    }
  } catch (error) {
    // A request called off (the page reloading, say) is no failure of the
    // source: remembered, it would be replayed for half an hour.
    if (!isCancelledRequest(error)) {
      const failure: LongTermFailure = { id, at: now, message: failureText(error) };
      writeMember(longTermFailKey, slot, failure);
    }
    throw error;
  }
  const entry: LongTermCacheEntry = { url: id, at: now, data: series };
  writeMember(longTermCacheKey, slot, entry);
  return series;
}

/** The cached series of the slot's current source, whatever its age. */
export function cachedLongTermHistory(slot: LongTermSlot, choice: FeedChoice): HistoryPoint[] | null {
  const id = longTermCacheId(slot, choice);
  if (id === null) return null;
  return usableEntry(readMap(longTermCacheKey)[slot], id)?.data ?? null;
}

/** Forgets every remembered failure, so a corrected key or URL is tried at once. */
export function clearLongTermFailures(): void {
  removeStored(longTermFailKey);
}
