// Prices the whole page derives from the latest spot and rate feeds. Every
// value is null, not 0, while a rate it needs is missing, so that nothing
// downstream shows or stores a made-up figure.

import { formatMoney, fxRate, type CurrencySettings } from '../domain/currencies';
import type { FxRates, SpotQuote } from '../domain/feed-types';
import { troyOunceGrams } from '../shared/units';

export interface PriceFeeds {
  gold: SpotQuote | null | undefined;
  silver: SpotQuote | null | undefined;
  fx: FxRates | null | undefined;
}

export interface DerivedPrices {
  /** App currency units per US dollar. */
  appRate: number | null;
  /** Headline currency units per US dollar. */
  ounceRate: number | null;
  /** Pounds per US dollar. */
  gbpRate: number | null;
  /** App currency units per pound (`gbpToApp`). */
  appPerGbp: number | null;
  goldPerG: number | null;
  silverPerG: number | null;
  goldGbpPerG: number | null;
  silverGbpPerG: number | null;
}

function perGram(quote: SpotQuote | null | undefined, rate: number | null): number | null {
  if (!quote || rate === null) return null;
  return (quote.usdPerOz * rate) / troyOunceGrams;
}

export function derivePrices(feeds: PriceFeeds, currency: CurrencySettings): DerivedPrices {
  const fx = feeds.fx ?? null;
  const appRate = fxRate(fx, currency.app);
  const ounceRate = fxRate(fx, currency.ounce);
  const gbpRate = fxRate(fx, 'GBP');
  return {
    appRate,
    ounceRate,
    gbpRate,
    appPerGbp: appRate !== null && gbpRate !== null ? appRate / gbpRate : null,
    goldPerG: perGram(feeds.gold, appRate),
    silverPerG: perGram(feeds.silver, appRate),
    goldGbpPerG: perGram(feeds.gold, gbpRate),
    silverGbpPerG: perGram(feeds.silver, gbpRate),
  };
}

/** The headline formatter: USD per ounce in the headline currency, or in USD while its rate is missing. */
export function ounceFormatter(ounceRate: number | null, ounceCode: string): (usdPerOz: number) => string {
  return (usd) => (ounceRate === null ? formatMoney(usd, 'USD') : formatMoney(usd * ounceRate, ounceCode));
}

export function appFormatter(appCode: string): (amount: number) => string {
  return (amount) => formatMoney(amount, appCode);
}

/**
 * A pound amount for display: converted to the app currency when the pound
 * rate is known, else written in pounds, never with another currency's sign.
 */
export function formatPoundsInApp(gbp: number, appPerGbp: number | null, appCode: string): string {
  return appPerGbp === null ? formatMoney(gbp, 'GBP') : formatMoney(gbp * appPerGbp, appCode);
}
