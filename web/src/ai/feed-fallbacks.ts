// The feeds' fallback pages: when a feed's own request fails and the user gave
// the slot a page, the AI reads the value off that page instead.

import { fetchFxRates, fetchSpot, type SpotSymbol } from '../feeds/feed-requests';
import type { FeedChoice, FxRates, SpotQuote } from '../feeds/feed-types';
import { loadLongTermHistory, type HistoryPoint, type LongTermSlot } from '../history/long-term';
import { aiHistoryFromPage, aiValueFromPage } from './ai-questions';
import type { AiSettings } from './ai-settings';

export function hasAiFallback(choice: FeedChoice, ai: AiSettings): boolean {
  return ai.provider !== 'off' && choice.aiUrl.trim() !== '';
}

export async function fetchSpotWithFallback(symbol: SpotSymbol, choice: FeedChoice, ai: AiSettings): Promise<SpotQuote> {
  try {
    return await fetchSpot(symbol, choice);
  } catch (error) {
    if (!hasAiFallback(choice, ai)) throw error;
  }
  const metal = symbol === 'XAU' ? 'gold' : 'silver';
  const question = `the current spot price of one troy ounce of ${metal} in US dollars (USD)`;
  const usdPerOz = await aiValueFromPage(ai, choice.aiUrl.trim(), question, 'usd_per_oz');
  return { usdPerOz, updatedAt: null, viaAi: true };
}

/** On failure with a fallback page, the AI-marked rates hold the app currency alone (none for USD). */
export async function fetchFxWithFallback(
  choice: FeedChoice,
  codes: readonly string[],
  ai: AiSettings,
  appCode: string,
): Promise<FxRates> {
  try {
    return await fetchFxRates(choice, codes);
  } catch (error) {
    if (!hasAiFallback(choice, ai)) throw error;
  }
  if (appCode === 'USD') return { rates: {}, date: '', viaAi: true };
  const question = `how many ${appCode} equal 1 US dollar (USD) at the current exchange rate`;
  const rate = await aiValueFromPage(ai, choice.aiUrl.trim(), question, 'rate');
  return { rates: { [appCode]: rate }, date: '', viaAi: true };
}

/** A slot without a source gives null and never asks the AI; the AI's series is not cached. */
export async function fetchLongTermWithFallback(
  slot: LongTermSlot,
  choice: FeedChoice,
  ai: AiSettings,
): Promise<HistoryPoint[] | null> {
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
