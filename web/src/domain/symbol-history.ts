// The finance chart service: the range table, the request URL, the reader of
// its reply and the history of one symbol. Mission Creep reads trackers with
// it, Global Markets its index and fund series.

import { feedFetchJson } from '../native/feed-fetch';
import { yahooFinanceHost } from '../native/hosts';
import type { HistoryPoint } from './long-term';
import type { RangeKey } from './range-options';
import { isFiniteNumber } from '../shared/numbers';
import { isRecord } from '../shared/storage';
import { isUsableTime } from '../shared/times';

export interface ChartRange {
  range: string;
  interval: string;
}

/** The chart service's `range` and `interval` for each range key. */
export const chartRangeParams: Readonly<Record<RangeKey, ChartRange>> = {
  '24h': { range: '5d', interval: '5m' },
  '6m': { range: '6mo', interval: '1d' },
  '1y': { range: '1y', interval: '1d' },
  '5y': { range: '5y', interval: '1wk' },
  '10y': { range: '10y', interval: '1mo' },
  '20y': { range: 'max', interval: '1mo' },
  '40y': { range: 'max', interval: '1mo' },
  '55y': { range: 'max', interval: '1mo' },
  all: { range: 'max', interval: '1mo' },
};

/**
 * The parameters of `rangeKey`. A key outside the table (a stored value from
 * elsewhere) asks for ten years, the slice the sparkline draws for such a key.
 */
export function chartRangeOf(rangeKey: string): ChartRange {
  return Object.hasOwn(chartRangeParams, rangeKey) ? chartRangeParams[rangeKey as RangeKey] : chartRangeParams['10y'];
}

export function chartUrl(symbol: string, rangeKey: string): string {
  const { range, interval } = chartRangeOf(rangeKey);
  return `https://${yahooFinanceHost}/v8/finance/chart/${encodeURIComponent(symbol)}?range=${range}&interval=${interval}`;
}

/** The price line of an instrument: `previousClose` is always greater than 0. */
export interface TrackerQuote {
  price: number;
  previousClose: number;
  changeAbs: number;
  changePct: number;
}

export interface ParsedChart {
  history: HistoryPoint[];
  quote: TrackerQuote | null;
  meta: Record<string, unknown>;
}

/**
 * The points, price line and meta of a chart reply, or null when it holds fewer
 * than 2 usable points. A close of 0 or less is a gap in the service's data,
 * not a price: it is skipped, so no change or chart divides by it; so is a
 * time that no date can hold.
 */
export function parseChart(body: unknown): ParsedChart | null {
  if (!isRecord(body) || !isRecord(body.chart) || !Array.isArray(body.chart.result)) return null;
  const result: unknown = body.chart.result[0];
  if (!isRecord(result)) return null;
  const times = result.timestamp ?? [];
  const quotes = isRecord(result.indicators) ? result.indicators.quote : undefined;
  const closes = (Array.isArray(quotes) && isRecord(quotes[0]) ? quotes[0].close : undefined) ?? [];
  if (!Array.isArray(times) || !Array.isArray(closes) || times.length < 2) return null;

  const history: HistoryPoint[] = [];
  times.forEach((t: unknown, i) => {
    const close: unknown = closes[i];
    if (isFiniteNumber(t) && isUsableTime(t * 1000) && isFiniteNumber(close) && close > 0) history.push({ t: t * 1000, price: close });
  });
  if (history.length < 2) return null;

  const meta = isRecord(result.meta) ? result.meta : {};
  const reported = meta.regularMarketPrice;
  const price = isFiniteNumber(reported) && reported > 0 ? reported : history[history.length - 1].price;
  const previous = isFiniteNumber(meta.previousClose) ? meta.previousClose : history[history.length - 2].price;
  const quote =
    previous > 0 ? { price, previousClose: previous, changeAbs: price - previous, changePct: ((price - previous) / previous) * 100 } : null;
  return { history, quote, meta };
}

/** Text of a meta field, or null when it is missing, not text or empty. */
export function metaText(meta: Record<string, unknown>, field: string): string | null {
  const value = meta[field];
  return typeof value === 'string' && value !== '' ? value : null;
}

/** The long name, else the short name, else `fallback`. */
export function metaName(meta: Record<string, unknown>, fallback: string): string {
  return metaText(meta, 'longName') ?? metaText(meta, 'shortName') ?? fallback;
}

export interface SymbolHistory {
  /** As the service reported it, else the symbol asked for. */
  symbol: string;
  history: HistoryPoint[];
  /** As reported, else "USD". */
  currency: string;
  name: string;
}

/**
 * The chart service's history of `symbol` at `rangeKey`, whatever source the
 * Mission Creep trackers use. Fails with an HttpError, the JSON reader's error,
 * the 20 s time-out, or "unrecognised response shape for {symbol}".
 */
export async function fetchSymbolHistory(symbol: string, rangeKey: string): Promise<SymbolHistory> {
  const parsed = parseChart(await feedFetchJson(chartUrl(symbol, rangeKey)));
  if (parsed === null) throw new Error(`unrecognised response shape for ${symbol}`);
  return {
    symbol: metaText(parsed.meta, 'symbol') ?? symbol,
    history: parsed.history,
    currency: metaText(parsed.meta, 'currency') ?? 'USD',
    name: metaName(parsed.meta, symbol),
  };
}
