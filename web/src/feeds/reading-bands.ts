// What an AI reading may be at all, with no price of the feed's own to hold it
// to: bands wider than every price the metals and every rate the currencies
// have had, with room for what they could plausibly reach. A misread page
// (a price per kilogram, a phone number, 1e300) falls outside them.

export interface ReadingBand {
  low: number;
  high: number;
}

/** US dollars per troy ounce: gold has cost at least about $19 since 1792; 100,000 is some 25 times its 2025 price. */
export const goldUsdPerOzBand: ReadingBand = { low: 10, high: 100_000 };

/** US dollars per troy ounce: silver's low was about $0.24 (1932); 10,000 is some 200 times its 2025 price. */
export const silverUsdPerOzBand: ReadingBand = { low: 0.1, high: 10_000 };

/**
 * Units per US dollar in late 2025, rounded. Each currency's band is this
 * rate divided and multiplied by `fxBandFactor`.
 */
export const fxRatesLate2025: Readonly<Record<string, number>> = {
  EUR: 0.86,
  GBP: 0.75,
  JPY: 155,
  CHF: 0.8,
  AUD: 1.53,
  CAD: 1.4,
  CNY: 7.1,
  HKD: 7.78,
  NZD: 1.75,
  SGD: 1.3,
  INR: 89,
  BGN: 1.68,
  BRL: 5.35,
  CZK: 20.9,
  DKK: 6.45,
  HUF: 330,
  IDR: 16_650,
  ILS: 3.25,
  ISK: 126,
  KRW: 1460,
  MXN: 18.4,
  MYR: 4.15,
  NOK: 10.1,
  PHP: 58.9,
  PLN: 3.66,
  RON: 4.39,
  SEK: 9.45,
  THB: 32.3,
  TRY: 42.4,
  ZAR: 17.2,
};

/**
 * A hundredfold either way holds every rate since 1971, or since the last
 * redenomination, of the fastest movers (the rupiah's 415 of 1971, the new
 * lira's 1.16 of 2005, the króna's 7 of 1981), and decades more inflation.
 */
export const fxBandFactor = 100;

/** Units of `code` per US dollar that a real rate could be; null for a currency not listed. */
export function fxReadingBand(code: string): ReadingBand | null {
  const rate = Object.hasOwn(fxRatesLate2025, code) ? fxRatesLate2025[code] : undefined;
  return rate === undefined ? null : { low: rate / fxBandFactor, high: rate * fxBandFactor };
}
