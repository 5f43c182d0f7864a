// The three things the AI is asked: a dealer's unit price, one value off a
// fallback page, and a price history off a fallback page.

import { hostOf, netFetch } from '../native/net';
import type { HistoryPoint } from './long-term';
import { aiHistoryFromReply, aiNumberFromReply, buildAiRequest, postAiRequest } from './ai-client';
import { withTimeout } from '../shared/time-limit';
import { checkAiSettings, type AiSettings } from './ai-settings';
import { aiPageTextFromHtml } from './page-text';
import { dealerPricePrompt, pageValuePrompt, priceHistoryPrompt } from './ai-prompts';

export const fallbackPageTimeoutMs = 20_000;
export const fallbackUserAgent =
  'Mozilla/5.0 (Macintosh; Intel Mac OS X 10_15_7) AppleWebKit/605.1.15 (KHTML, like Gecko) Version/17.0 Safari/605.1.15';

/** A dealer's price in GBP for one unit, or null when the AI says the page shows none. */
export async function aiDealerPrice(settings: AiSettings, productLabel: string, pageText: string): Promise<number | null> {
  checkAiSettings(settings);
  const request = buildAiRequest(settings, dealerPricePrompt(pageText, productLabel));
  return aiNumberFromReply(await postAiRequest(request, settings), 'price_gbp');
}

/** The page at `url` as text for the AI. */
export async function fetchFallbackPage(url: string): Promise<string> {
  const html = await withTimeout(fallbackPageTimeoutMs, async (signal) => {
    const res = await netFetch(url, {
      method: 'GET',
      headers: [
        ['User-Agent', fallbackUserAgent],
        ['Accept', 'text/html'],
      ],
      signal,
    });
    if (!res.ok) throw new Error(`Fallback page error: HTTP ${res.status} from ${hostOf(url)}`);
    return res.text();
  });
  return aiPageTextFromHtml(html);
}

/** A number above 0 that the AI read off the page. */
export async function aiValueFromPage(settings: AiSettings, url: string, question: string, key: string): Promise<number> {
  checkAiSettings(settings);
  const pageText = await fetchFallbackPage(url);
  const request = buildAiRequest(settings, pageValuePrompt(pageText, question, key));
  const value = aiNumberFromReply(await postAiRequest(request, settings), key);
  if (value === null) throw new Error('The AI found no usable value on that page');
  return value;
}

/** A price series of at least two points that the AI read off the page. */
export async function aiHistoryFromPage(settings: AiSettings, url: string): Promise<HistoryPoint[]> {
  checkAiSettings(settings);
  const pageText = await fetchFallbackPage(url);
  const request = buildAiRequest(settings, priceHistoryPrompt(pageText));
  return aiHistoryFromReply(await postAiRequest(request, settings));
}
