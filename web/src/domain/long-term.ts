// Long-term price series (monthly history) and the 24-hour OHLC of each metal:
// requests, readers, caches and the memo that keeps a failing source from
// being asked again on every refresh. Nothing is held in memory: the caches
// live in local storage, and every write re-reads its map and replaces only
// its own slot, because both metals load at the same time.

import type { FeedChoice } from './feed-types';
import { goldApiHost } from '../native/hosts';
import { FeedTimeoutError, feedFetchJson } from '../native/feed-fetch';
import { HttpError, isAuthOrLimitError } from '../native/net';
import { failureText } from '../shared/failure-text';
import { usableNumber } from '../shared/numbers';
import { isRecord, readStoredJson, removeStored, writeStoredJson } from '../shared/storage';
import { isUsableTime } from '../shared/times';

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

export interface Ohlc24h {
  open: number;
  high: number;
  low: number;
  close: number;
  changePct: number;
  at: number;
}

export const longTermCacheKey = 'merovale-lt-cache-v1';
export const longTermFailKey = 'merovale-lt-fail-v1';
export const ohlcCacheKey = 'merovale-ohlc-cache-v1';

export const longTermFreshMs = 86_400_000;
export const longTermFailureMemoMs = 1_800_000;
export const ohlcFreshMs = 1_200_000;
export const historyLookbackSeconds = 632_448_000;
const ohlcWindowSeconds = 86_400;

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
function isYounger(at: number, now: number, limitMs: number): boolean {
  const age = now - at;
  return age >= 0 && age < limitMs;
}

function readMap(key: string): Record<string, unknown> {
  const stored = readStoredJson(key);
  return isRecord(stored) ? stored : {};
}

function writeMember(key: string, slot: string, value: unknown): void {
  const map = readMap(key);
  map[slot] = value;
  writeStoredJson(key, map);
}

function isPoint(value: unknown): value is HistoryPoint {
  return isRecord(value) && isUsableTime(value.t) && usableNumber(value.price) !== null;
}

// A cached series is only trusted once each point is a real point: a damaged
// entry must not reach the charts.
function usableEntry(value: unknown, id: string): LongTermCacheEntry | null {
  if (!isRecord(value) || value.url !== id || typeof value.at !== 'number' || !Array.isArray(value.data)) return null;
  if (value.data.length < 2) return null;
  const data = value.data.filter(isPoint).map((p) => ({ t: p.t, price: p.price }));
  return data.length >= 2 ? { url: id, at: value.at, data } : null;
}

// "2024-03" -> 00:00 UTC on the first of the month.
function monthStart(value: unknown): number | null {
  if (typeof value !== 'string') return null;
  const match = /^(\d{4})-(\d{2})$/.exec(value);
  if (!match) return null;
  const month = Number(match[2]);
  if (month < 1 || month > 12) return null;
  return Date.UTC(Number(match[1]), month - 1, 1);
}

function leadingNumber(value: unknown): number {
  if (typeof value === 'number') return value;
  if (typeof value === 'string') return Number.parseFloat(value);
  return Number.NaN;
}

export function parseGoldApiHistory(reply: unknown): HistoryPoint[] | null {
  if (!Array.isArray(reply)) return null;
  const points: HistoryPoint[] = [];
  for (const element of reply) {
    if (!isRecord(element)) continue;
    const t = monthStart(element.year_month);
    const price = usableNumber(leadingNumber(element.avg_price));
    if (t !== null && price !== null) points.push({ t, price });
  }
  points.sort((a, b) => a.t - b.t);
  return points.length >= 2 ? points : null;
}

export function parseChartHistory(reply: unknown): HistoryPoint[] | null {
  if (!isRecord(reply) || !isRecord(reply.chart) || !Array.isArray(reply.chart.result)) return null;
  const first: unknown = reply.chart.result[0];
  if (!isRecord(first) || !isRecord(first.indicators) || !Array.isArray(first.indicators.quote)) return null;
  const quote: unknown = first.indicators.quote[0];
  const timestamps = first.timestamp;
  const closes = isRecord(quote) ? quote.close : undefined;
  if (!Array.isArray(timestamps) || !Array.isArray(closes) || timestamps.length < 2) return null;
  const points: HistoryPoint[] = [];
  timestamps.forEach((stamp: unknown, i) => {
    const seconds = usableNumber(stamp);
    const close = usableNumber(closes[i]);
    if (seconds !== null && isUsableTime(seconds * 1000) && close !== null) points.push({ t: seconds * 1000, price: close });
  });
  return points.length >= 2 ? points : null;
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
    const failure: LongTermFailure = { id, at: now, message: failureText(error) };
    writeMember(longTermFailKey, slot, failure);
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

export function hasOhlcSource(choice: FeedChoice): boolean {
  return choice.provider === 'gold-api-history' && choice.apiKey.trim() !== '';
}

function readOhlc(value: unknown): Ohlc24h | null {
  if (!isRecord(value) || typeof value.at !== 'number') return null;
  const [open, high, low, close] = [value.open, value.high, value.low, value.close].map(usableNumber);
  if (open === null || high === null || low === null || close === null) return null;
  const changePct =
    typeof value.changePct === 'number' && Number.isFinite(value.changePct) ? value.changePct : ((close - open) / open) * 100;
  return { open, high, low, close, changePct, at: value.at };
}

export function parseOhlc24h(reply: unknown): Ohlc24h | null {
  if (!isRecord(reply)) return null;
  const change = reply.openCloseChangePercent;
  return readOhlc({
    open: reply.open,
    high: reply.high,
    low: reply.low,
    close: reply.close,
    changePct: change,
    at: Date.now(),
  });
}

/** The stored 24-hour summary of the slot, whatever its age. */
export function cachedOhlc(slot: LongTermSlot): Ohlc24h | null {
  return readOhlc(readMap(ohlcCacheKey)[slot]);
}

/** The last 24 hours of the slot's metal; null when it has no OHLC source. */
export async function fetchOhlc24h(slot: LongTermSlot, choice: FeedChoice): Promise<Ohlc24h | null> {
  if (!hasOhlcSource(choice)) return null;
  const cached = cachedOhlc(slot);
  if (cached && isYounger(cached.at, Date.now(), ohlcFreshMs)) return cached;
  const now = Math.floor(Date.now() / 1000);
  const url = `https://${goldApiHost}/ohlc/${metalSymbol(slot)}?startTimestamp=${now - ohlcWindowSeconds}&endTimestamp=${now}`;
  const ohlc = parseOhlc24h(await feedFetchJson(url, { 'x-api-key': choice.apiKey.trim() }));
  if (!ohlc) return cached;
  writeMember(ohlcCacheKey, slot, ohlc);
  return ohlc;
}
