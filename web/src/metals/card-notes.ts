// What a metal card's top-right corner says about its long-term slot.

import type { FeedChoice } from '../domain/feed-types';
import { hasOhlcSource } from '../domain/ohlc-24h';
import type { RangeKey } from '../domain/range-options';
import type { FeedStatus } from '../feeds/feed-status';

/** Why the slot shows no series, or null when there is nothing to say. */
export function longTermNote(status: FeedStatus<unknown>, choice: FeedChoice): string | null {
  if (status.data != null || choice.provider === 'off' || !status.error) return null;
  if (/HTTP 40[13]/.test(status.error)) return 'history: key rejected — see ⚙';
  if (status.error.includes('HTTP 429')) return 'history: rate limit — will retry';
  return 'history unavailable';
}

/** The range to show: a stored 24h reads as 10Y while the slot cannot give the 24-hour view. */
export function shownRangeKey(stored: RangeKey, choice: FeedChoice): RangeKey {
  return stored === '24h' && !hasOhlcSource(choice) ? '10y' : stored;
}
