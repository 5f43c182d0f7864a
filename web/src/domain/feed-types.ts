// The user's choice of source for each of the five feeds.

export interface FeedChoice {
  /** A provider id of the slot's list ("gold-api", "custom", ...). */
  provider: string;
  /** The user's URL, used when `provider` is "custom". */
  customUrl: string;
  /** Optional page the AI fallback reads when the feed fails. */
  aiUrl: string;
  /** Key for "gold-api-history" (long-term slots); kept in the credential store. */
  apiKey: string;
}

export const feedSlots = ['gold', 'silver', 'fx', 'goldLt', 'silverLt'] as const;
export type FeedSlot = (typeof feedSlots)[number];

export type FeedSettings = Record<FeedSlot, FeedChoice>;

/** One spot reading in US dollars per troy ounce. */
export interface SpotQuote {
  usdPerOz: number;
  /** The service's own time of the price (ISO-8601), when it gives one. */
  updatedAt: string | null;
  viaAi?: true;
}

/** Units of each currency per 1 US dollar. */
export interface FxRates {
  rates: Record<string, number>;
  date: string;
  viaAi?: true;
}
