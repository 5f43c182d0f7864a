// The requests of the trackers: one tracker's refresh, the resolution of a
// typed symbol and the symbol search. None of them fails: each failure becomes
// a shown error, a symbol not found or no suggestions.

import { feedFetchJson } from '../native/feed-fetch';
import { yahooFinanceHost } from '../native/hosts';
import { isRecord } from '../shared/storage';
import { failureMessage } from '../shared/failure-text';
import { chartRangeOf, chartUrl, metaName, metaText, parseChart } from '../domain/symbol-history';
import { putTrackerCacheEntry, type Tracker, type TrackerSourceSettings, type TrackerState } from './tracker-store';

export interface ResolvedSymbol {
  symbol: string;
  name: string;
  currency: string;
}

export interface SymbolSuggestion {
  symbol: string;
  name: string;
  /** Empty when the reply names none. */
  exchange: string;
  /** As the reply wrote it, letter case included. */
  quoteType: string;
}

export const noUrlConfigured = 'no url configured';
export const unrecognisedShape = 'unrecognised response shape';

/**
 * The URL of `symbol` at `rangeKey`: the chart service, or the user's template
 * with every {symbol}, {range} and {interval} filled in one pass (the symbol
 * URI-encoded) and nothing else touched, not even blanks at its ends.
 */
export function trackerRequestUrl(symbol: string, rangeKey: string, settings: TrackerSourceSettings): string {
  if (settings.provider !== 'custom') return chartUrl(symbol, rangeKey);
  const { range, interval } = chartRangeOf(rangeKey);
  const values: Record<string, string> = { symbol: encodeURIComponent(symbol), range, interval };
  return settings.customUrl.replace(/\{(symbol|range|interval)\}/g, (_match, name: string) => values[name]);
}

/**
 * The tracker's state from a fresh answer at its range; a good answer is also
 * cached. Each request ends after 20 s, so a host that never answers costs one
 * tracker 20 s and an error, not the trackers after it.
 */
export async function refreshTracker(tracker: Tracker, settings: TrackerSourceSettings): Promise<TrackerState> {
  const failed = (error: string): TrackerState => ({ quote: null, history: null, error, updatedAt: Date.now() });
  const url = trackerRequestUrl(tracker.symbol, tracker.range, settings);
  if (url === '') return failed(noUrlConfigured);
  let parsed;
  try {
    parsed = parseChart(await feedFetchJson(url));
  } catch (failure) {
    return failed(failureMessage(failure));
  }
  if (parsed === null) return failed(unrecognisedShape);
  const updatedAt = Date.now();
  const { quote, history, meta } = parsed;
  putTrackerCacheEntry(tracker.id, tracker.range, { quote, history, currency: metaText(meta, 'currency') ?? tracker.currency, updatedAt });
  return { quote, history, error: null, updatedAt };
}

/** The symbol as the source knows it at range "1y", or null for any failure. */
export async function probeSymbol(candidate: string, settings: TrackerSourceSettings): Promise<ResolvedSymbol | null> {
  const url = trackerRequestUrl(candidate, '1y', settings);
  if (url === '') return null;
  try {
    const parsed = parseChart(await feedFetchJson(url));
    if (parsed === null) return null;
    return {
      symbol: metaText(parsed.meta, 'symbol') ?? candidate,
      name: metaName(parsed.meta, candidate),
      currency: metaText(parsed.meta, 'currency') ?? 'USD',
    };
  } catch {
    return null;
  }
}

/** A London ticker without its suffix: 1 to 6 ASCII letters or digits. */
const londonRetry = /^[A-Za-z0-9]{1,6}$/;

/** `symbol` (trimmed and upper-cased by the caller), else the same with ".L" for a short plain ticker. */
export async function resolveSymbol(symbol: string, settings: TrackerSourceSettings): Promise<ResolvedSymbol | null> {
  const found = await probeSymbol(symbol, settings);
  if (found !== null || !londonRetry.test(symbol)) return found;
  return probeSymbol(`${symbol}.L`, settings);
}

const suggestedTypes = new Set(['EQUITY', 'ETF', 'MUTUALFUND', 'INDEX']);

const text = (value: unknown): string | null => (typeof value === 'string' && value !== '' ? value : null);

/** Shares, funds and indices the search service finds for `query`; empty for any failure. */
export async function searchSymbols(query: string, settings: TrackerSourceSettings): Promise<SymbolSuggestion[]> {
  if (settings.provider === 'custom') return [];
  const q = query.trim();
  if (q === '') return [];
  let reply: unknown;
  try {
    reply = await feedFetchJson(`https://${yahooFinanceHost}/v1/finance/search?q=${encodeURIComponent(q)}&quotesCount=8&newsCount=0`);
  } catch {
    return [];
  }
  const quotes = isRecord(reply) && Array.isArray(reply.quotes) ? (reply.quotes as unknown[]) : [];
  const suggestions: SymbolSuggestion[] = [];
  for (const item of quotes) {
    if (!isRecord(item) || typeof item.symbol !== 'string') continue;
    const quoteType = typeof item.quoteType === 'string' ? item.quoteType : '';
    if (!suggestedTypes.has(quoteType.toUpperCase())) continue;
    suggestions.push({
      symbol: item.symbol,
      name: text(item.longname) ?? text(item.shortname) ?? item.symbol,
      exchange: typeof item.exchange === 'string' ? item.exchange : '',
      quoteType,
    });
  }
  return suggestions;
}
