// What the dashboard knows about each feed: the last good result and the text
// of the most recent failure.

import { fxRate, type CurrencySettings } from '../domain/currencies';
import type { FxRates, SpotQuote } from '../domain/feed-types';
import { failureText } from '../shared/failure-text';
import type { HistoryPoint } from '../domain/long-term';

export const refreshPeriodMs = 300_000;

export interface FeedStatus<T> {
  /** The last good result, kept when a later refresh fails. */
  data: T | null;
  /** The most recent failure's text, or null after a success. */
  error: string | null;
}

export interface FeedStatuses {
  gold: FeedStatus<SpotQuote>;
  silver: FeedStatus<SpotQuote>;
  fx: FeedStatus<FxRates>;
  goldLt: FeedStatus<HistoryPoint[]>;
  silverLt: FeedStatus<HistoryPoint[]>;
}

export function mergeFeedResult<T>(outcome: PromiseSettledResult<T | null>, previous: FeedStatus<T>): FeedStatus<T> {
  if (outcome.status === 'fulfilled') return { data: outcome.value, error: null };
  return { data: previous.data, error: failureText(outcome.reason) };
}

/** The codes the exchange-rate feed is asked for. */
export function fxCodesFor(currency: CurrencySettings): string[] {
  return [currency.app, currency.ounce, 'GBP'];
}

/**
 * The codes asked of the exchange-rate feed for which its reply holds no
 * usable rate (USD needs none), sorted; empty when every one is there.
 */
export function missingRates(rates: FxRates, asked: readonly string[]): string[] {
  return [...new Set(asked)].filter((code) => code !== '' && fxRate(rates, code) === null).sort();
}

/** The FX slot's failure text for a reply that lacks these rates: what it does hold is still used. */
export function missingRatesText(codes: readonly string[]): string {
  const named = codes.length === 1 ? `${codes[0]} rate` : `${codes.slice(0, -1).join(', ')} and ${codes[codes.length - 1]} rates`;
  return failureText(new Error(`No usable ${named} in the exchange-rate response`));
}
