// What the dashboard knows about each feed: the last good result and the text
// of the most recent failure.

import type { CurrencySettings } from '../domain/currencies';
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
