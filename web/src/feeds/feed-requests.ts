// The spot-price and exchange-rate requests. No retry or cache: a failure,
// a time-out included, goes straight to the caller, which keeps its last good value.

import { parseChartPrice, parseGoldApiSpot, parseRates, parseSwissquoteSpot } from './feed-parsers';
import type { FeedChoice, FxRates, SpotQuote } from '../domain/feed-types';
import { frankfurterHost, goldApiHost, swissquoteHost } from '../native/hosts';
import { feedFetchJson } from '../native/feed-fetch';

export type SpotSymbol = 'XAU' | 'XAG';

export const customUrlNotSet = 'Custom URL not set — open ⚙ Data Sources';
const unrecognisedCustom = 'Unrecognised response format from custom URL';

function customUrl(choice: FeedChoice): string {
  const url = choice.customUrl.trim();
  if (url === '') throw new Error(customUrlNotSet);
  return url;
}

export async function fetchSpot(symbol: SpotSymbol, choice: FeedChoice): Promise<SpotQuote> {
  if (choice.provider === 'swissquote') {
    const reply = await feedFetchJson(`https://${swissquoteHost}/public-quotes/bboquotes/instrument/${symbol}/USD`);
    const quote = parseSwissquoteSpot(reply);
    if (!quote) throw new Error(`No usable ${symbol} price in Swissquote response`);
    return quote;
  }
  if (choice.provider === 'custom') {
    const reply = await feedFetchJson(customUrl(choice));
    const quote = parseGoldApiSpot(reply) ?? parseSwissquoteSpot(reply);
    if (quote) return quote;
    const price = parseChartPrice(reply);
    if (price !== null) return { usdPerOz: price, updatedAt: null };
    throw new Error(unrecognisedCustom);
  }
  const reply = await feedFetchJson(`https://${goldApiHost}/price/${symbol}`);
  const quote = parseGoldApiSpot(reply);
  if (!quote) throw new Error(`No usable ${symbol} price in Gold API response`);
  return quote;
}

/** The distinct non-empty codes other than USD, in ascending order. */
export function fxCodesToAsk(codes: readonly string[]): string[] {
  return [...new Set(codes.filter((c) => c !== '' && c !== 'USD'))].sort();
}

export async function fetchFxRates(choice: FeedChoice, codes: readonly string[]): Promise<FxRates> {
  const wanted = fxCodesToAsk(codes);
  if (choice.provider === 'custom') {
    const reply = await feedFetchJson(customUrl(choice));
    const rates = parseRates(reply);
    if (rates) return rates;
    const price = parseChartPrice(reply);
    if (price !== null && wanted.length > 0) return { rates: { [wanted[0]]: price }, date: '' };
    throw new Error(unrecognisedCustom);
  }
  const reply = await feedFetchJson(`https://${frankfurterHost}/v1/latest?base=USD&symbols=${wanted.map(encodeURIComponent).join(',')}`);
  const rates = parseRates(reply);
  if (!rates) throw new Error('No usable USD rates in Frankfurter response');
  return rates;
}
