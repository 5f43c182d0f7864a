// The last 24 hours of each metal (open, high, low, close) from the keyed
// spot-price service, cached in local storage for 20 minutes.
import type { FeedChoice } from './feed-types';
import { goldApiHost } from '../native/hosts';
import { feedFetchJson } from '../native/feed-fetch';
import { isYounger, metalSymbol, readMap, writeMember, type LongTermSlot } from './long-term';
import { parseOhlc24h, readOhlc } from './long-term-parsers';

export interface Ohlc24h {
  open: number;
  high: number;
  low: number;
  close: number;
  changePct: number;
  at: number;
}

export const ohlcCacheKey = 'merovale-ohlc-cache-v1';
export const ohlcFreshMs = 1_200_000;
const ohlcWindowSeconds = 86_400;

export function hasOhlcSource(choice: FeedChoice): boolean {
  return choice.provider === 'gold-api-history' && choice.apiKey.trim() !== '';
}

/** The stored 24-hour summary of the slot, whatever its age. */
export function cachedOhlc(slot: LongTermSlot): Ohlc24h | null {
  return readOhlc(readMap(ohlcCacheKey)[slot]);
}

// Asks for the same slot and key that overlap share one request: at start the
// card asks once when it is drawn and again when the first refresh lands.
const ohlcInFlight = new Map<string, Promise<Ohlc24h | null>>();

/** The last 24 hours of the slot's metal; null when it has no OHLC source. */
export function fetchOhlc24h(slot: LongTermSlot, choice: FeedChoice): Promise<Ohlc24h | null> {
  if (!hasOhlcSource(choice)) return Promise.resolve(null);
  const cached = cachedOhlc(slot);
  if (cached && isYounger(cached.at, Date.now(), ohlcFreshMs)) return Promise.resolve(cached);
  const key = JSON.stringify([slot, choice.apiKey.trim()]);
  const pending = ohlcInFlight.get(key);
  if (pending) return pending;
  const started = fetchOhlcUnshared(slot, choice, cached).finally(() => ohlcInFlight.delete(key));
  ohlcInFlight.set(key, started);
  return started;
}

async function fetchOhlcUnshared(slot: LongTermSlot, choice: FeedChoice, cached: Ohlc24h | null): Promise<Ohlc24h | null> {
  const now = Math.floor(Date.now() / 1000);
  const url = `https://${goldApiHost}/ohlc/${metalSymbol(slot)}?startTimestamp=${now - ohlcWindowSeconds}&endTimestamp=${now}`;
  const reply = await feedFetchJson(url, { 'x-api-key': choice.apiKey.trim() });
  const ohlc = parseOhlc24h(reply, Date.now());
  if (!ohlc) return cached;
  writeMember(ohlcCacheKey, slot, ohlc);
  return ohlc;
}
