// What the dashboard knows about each feed: the last good result and the text
// of the most recent failure.

import type { CurrencySettings } from '../feeds/currencies';
import type { FxRates, SpotQuote } from '../feeds/feed-types';

export const refreshPeriodMs = 300_000;

export interface FeedStatus<T> {
  /** The last good result, kept when a later refresh fails. */
  data: T | null;
  /** The most recent failure's text, or null after a success. */
  error: string | null;
}

export interface SeriesPoint {
  t: number;
  price: number;
}

export interface FeedStatuses {
  gold: FeedStatus<SpotQuote>;
  silver: FeedStatus<SpotQuote>;
  fx: FeedStatus<FxRates>;
  goldLt: FeedStatus<SeriesPoint[]>;
  silverLt: FeedStatus<SeriesPoint[]>;
}

/** "{name}: {message}" for an error object, the value as text otherwise. */
export function failureText(reason: unknown): string {
  if (reason instanceof Error) return `${reason.name}: ${reason.message}`;
  if (typeof reason === 'object' && reason !== null) {
    const { name, message } = reason as { name?: unknown; message?: unknown };
    if (typeof name === 'string' && typeof message === 'string') return `${name}: ${message}`;
  }
  return String(reason);
}

export function mergeFeedResult<T>(outcome: PromiseSettledResult<T | null>, previous: FeedStatus<T>): FeedStatus<T> {
  if (outcome.status === 'fulfilled') return { data: outcome.value, error: null };
  return { data: previous.data, error: failureText(outcome.reason) };
}

/** The codes the exchange-rate feed is asked for. */
export function fxCodesFor(currency: CurrencySettings): string[] {
  return [currency.app, currency.ounce, 'GBP'];
}
