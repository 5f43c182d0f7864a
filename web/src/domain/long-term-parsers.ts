// Readers of the outside services' replies: plain functions of the reply
// alone, which keep only points with a usable time and price.
import { usableNumber } from '../shared/numbers';
import { isRecord } from '../shared/storage';
import { isUsableTime } from '../shared/times';
import type { HistoryPoint } from './long-term';
import type { Ohlc24h } from './ohlc-24h';

export function isPoint(value: unknown): value is HistoryPoint {
  return isRecord(value) && isUsableTime(value.t) && usableNumber(value.price) !== null;
}

// "2024-03" -> 00:00 UTC on the first of the month.
function monthStart(value: unknown): number | null {
  if (typeof value !== 'string') return null;
  const match = /^(\d{4})-(\d{2})$/.exec(value);
  if (!match) return null;
  const month = Number(match[2]);
  if (month < 1 || month > 12) return null;
  return Date.UTC(Number(match[1]), month - 1, 1);
}

function leadingNumber(value: unknown): number {
  if (typeof value === 'number') return value;
  if (typeof value === 'string') return Number.parseFloat(value);
  return Number.NaN;
}

export function parseGoldApiHistory(reply: unknown): HistoryPoint[] | null {
  if (!Array.isArray(reply)) return null;
  const points: HistoryPoint[] = [];
  for (const element of reply) {
    if (!isRecord(element)) continue;
    const t = monthStart(element.year_month);
    const price = usableNumber(leadingNumber(element.avg_price));
    if (t !== null && price !== null) points.push({ t, price });
  }
  points.sort((a, b) => a.t - b.t);
  return points.length >= 2 ? points : null;
}

export function parseChartHistory(reply: unknown): HistoryPoint[] | null {
  if (!isRecord(reply) || !isRecord(reply.chart) || !Array.isArray(reply.chart.result)) return null;
  const first: unknown = reply.chart.result[0];
  if (!isRecord(first) || !isRecord(first.indicators) || !Array.isArray(first.indicators.quote)) return null;
  const quote: unknown = first.indicators.quote[0];
  const timestamps = first.timestamp;
  const closes = isRecord(quote) ? quote.close : undefined;
  if (!Array.isArray(timestamps) || !Array.isArray(closes) || timestamps.length < 2) return null;
  const points: HistoryPoint[] = [];
  timestamps.forEach((stamp: unknown, i) => {
    const seconds = usableNumber(stamp);
    const close = usableNumber(closes[i]);
    if (seconds !== null && isUsableTime(seconds * 1000) && close !== null) points.push({ t: seconds * 1000, price: close });
  });
  return points.length >= 2 ? points : null;
}

/** A stored or parsed summary with every price usable; the change is worked out when it is missing. */
export function readOhlc(value: unknown): Ohlc24h | null {
  if (!isRecord(value) || typeof value.at !== 'number') return null;
  const [open, high, low, close] = [value.open, value.high, value.low, value.close].map(usableNumber);
  if (open === null || high === null || low === null || close === null) return null;
  const changePct =
    typeof value.changePct === 'number' && Number.isFinite(value.changePct) ? value.changePct : ((close - open) / open) * 100;
  return { open, high, low, close, changePct, at: value.at };
}

/** The service's 24-hour reply as a summary taken at `at`. */
export function parseOhlc24h(reply: unknown, at: number): Ohlc24h | null {
  if (!isRecord(reply)) return null;
  const change = reply.openCloseChangePercent;
  return readOhlc({
    open: reply.open,
    high: reply.high,
    low: reply.low,
    close: reply.close,
    changePct: change,
    at,
  });
}
