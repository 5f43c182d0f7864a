// How a tracker's price and change read. Plain fixed-point numbers: no
// grouping, a point for decimals, whatever the device's locale.

import type { TrackerQuote } from '../domain/symbol-history';

const currencySymbols: Readonly<Record<string, string>> = { USD: '$', GBP: '£', EUR: '€', JPY: '¥', HKD: 'HK$' };

/** The symbol written before a price; other codes get nothing, not even the code. */
export function trackerCurrencySymbol(currency: string): string {
  return Object.hasOwn(currencySymbols, currency) ? currencySymbols[currency] : '';
}

/** "GBp" is pence sterling: 523.4 reads "523.40 p · £5.23". */
export function formatTrackerPrice(price: number, currency: string): string {
  if (currency === 'GBp') return `${price.toFixed(2)} p · £${(price / 100).toFixed(2)}`;
  return `${trackerCurrencySymbol(currency)}${price.toFixed(Math.abs(price) >= 1 ? 2 : 4)}`;
}

/** Arrow, amount and percentage: a rise of 1.5 on 120 dollars reads "▲ $1.50 (+1.27%)". */
export function formatTrackerChange(quote: TrackerQuote, currency: string): string {
  const arrow = quote.changeAbs >= 0 ? '▲' : '▼';
  const size = Math.abs(quote.changeAbs);
  // The change keeps 4 decimals up to a price of 100, where the price itself has 2 from 1.
  const amount =
    currency === 'GBp' ? `${size.toFixed(2)} p` : `${trackerCurrencySymbol(currency)}${size.toFixed(Math.abs(quote.price) >= 100 ? 2 : 4)}`;
  const pct = `${quote.changePct >= 0 ? '+' : '\u2212'}${Math.abs(quote.changePct).toFixed(2)}%`;
  return `${arrow} ${amount} (${pct})`;
}
