// The feeds' fallback pages: when a feed's own request fails and the user gave
// the slot a page, the AI reads the value off that page instead.

import { formatMoney } from '../domain/currencies';
import { fetchFxRates, fetchSpot, type SpotSymbol } from './feed-requests';
import type { FeedChoice, FxRates, SpotQuote } from '../domain/feed-types';
import { loadLongTermHistory, type HistoryPoint, type LongTermSlot } from '../domain/long-term';
import { aiHistoryFromPage, aiValueFromPage } from '../domain/ai-questions';
import type { AiSettings } from '../domain/ai-settings';
import { fxReadingBand, goldUsdPerOzBand, silverUsdPerOzBand, type ReadingBand } from './reading-bands';
import { lazily } from '../shared/lazily';

/** A value the feed itself brought (never an AI reading), and when it was taken (epoch ms). */
export interface AiReference {
  value: number;
  at: number;
}

export const aiReferenceMaxAgeMs = 30 * 86_400_000;
/** How far, as a share of the reference, an AI reading may lie above or below it. */
export const aiReadingMaxDeviation = 0.5;

/**
 * Refuses an AI reading that lies more than half the reference above or below
 * it, or outside `band` whatever the reference: a model that misread the page
 * (or read the wrong figure) would otherwise be shown and recorded for good.
 * A reference older than 30 days is none.
 */
export function checkAiReading(
  reading: number,
  reference: AiReference | null | undefined,
  write: (value: number) => string,
  band: ReadingBand | null,
  now: number = Date.now(),
): void {
  if (
    reference &&
    now - reference.at <= aiReferenceMaxAgeMs &&
    Math.abs(reading - reference.value) > reference.value * aiReadingMaxDeviation
  ) {
    throw new Error(`AI reading ${write(reading)} is too far from the last price ${write(reference.value)} — not used`);
  }
  if (band && (reading < band.low || reading > band.high)) {
    throw new Error(`AI reading ${write(reading)} is outside the plausible range ${write(band.low)} to ${write(band.high)} — not used`);
  }
}

/** US dollars per ounce as the card writes them. */
export function writeUsdPerOz(value: number): string {
  return `${formatMoney(value, 'USD')}/oz`;
}

const rateFormat = lazily(() => new Intl.NumberFormat(undefined, { maximumFractionDigits: 4 }));

/** Units of `code` per US dollar, e.g. "0.7912 GBP per USD". */
export function rateWriter(code: string): (value: number) => string {
  return (value) => `${rateFormat().format(value)} ${code} per USD`;
}

export function hasAiFallback(choice: FeedChoice, ai: AiSettings): boolean {
  return ai.provider !== 'off' && choice.aiUrl.trim() !== '';
}

/** `lastFeedPrice`: the metal's newest price from the feed itself, which an AI reading must stay near. */
export async function fetchSpotWithFallback(
  symbol: SpotSymbol,
  choice: FeedChoice,
  ai: AiSettings,
  lastFeedPrice?: AiReference | null,
): Promise<SpotQuote> {
  try {
    return await fetchSpot(symbol, choice);
  } catch (error) {
    if (!hasAiFallback(choice, ai)) throw error;
  }
  const metal = symbol === 'XAU' ? 'gold' : 'silver';
  const question = `the current spot price of one troy ounce of ${metal} in US dollars (USD)`;
  const usdPerOz = await aiValueFromPage(ai, choice.aiUrl.trim(), question, 'usd_per_oz');
  checkAiReading(usdPerOz, lastFeedPrice, writeUsdPerOz, symbol === 'XAU' ? goldUsdPerOzBand : silverUsdPerOzBand);
  return { usdPerOz, updatedAt: null, viaAi: true };
}

/**
 * On failure with a fallback page, the AI-marked rates hold the app currency
 * alone (none for USD), checked against `lastRate`, the newest rate of it
 * that the feed itself brought.
 */
export async function fetchFxWithFallback(
  choice: FeedChoice,
  codes: readonly string[],
  ai: AiSettings,
  appCode: string,
  lastRate?: AiReference | null,
): Promise<FxRates> {
  try {
    return await fetchFxRates(choice, codes);
  } catch (error) {
    if (!hasAiFallback(choice, ai)) throw error;
  }
  if (appCode === 'USD') return { rates: {}, date: '', viaAi: true };
  const question = `how many ${appCode} equal 1 US dollar (USD) at the current exchange rate`;
  const rate = await aiValueFromPage(ai, choice.aiUrl.trim(), question, 'rate');
  checkAiReading(rate, lastRate, rateWriter(appCode), fxReadingBand(appCode));
  return { rates: { [appCode]: rate }, date: '', viaAi: true };
}

/** A slot without a source gives null and never asks the AI; the AI's series is not cached. */
export async function fetchLongTermWithFallback(slot: LongTermSlot, choice: FeedChoice, ai: AiSettings): Promise<HistoryPoint[] | null> {
  try {
    return await loadLongTermHistory(slot, choice);
  } catch (error) {
    if (!hasAiFallback(choice, ai)) throw error;
  }
  return aiHistoryFromPage(ai, choice.aiUrl.trim());
}

/**
 * The AI's rates laid over the last good ones, so that the pound and headline
 * rates it was not asked for stay until the feed works again.
 */
export function layAiRatesOver(ai: FxRates, lastGood: FxRates | null | undefined): FxRates {
  if (!ai.viaAi || !lastGood) return ai;
  return { rates: { ...lastGood.rates, ...ai.rates }, date: ai.date, viaAi: true };
}
