// Geometry and texts of the small long-term line and the 24-hour candle.

import { formatPctFixed } from '../shared/numbers';
import { lazily } from '../shared/lazily';

export interface SeriesPoint {
  t: number;
  price: number;
}

export interface OhlcSummary {
  open: number;
  high: number;
  low: number;
  close: number;
  changePct: number;
}

export const sparklineWidth = 86;
export const sparklineHeight = 32;
const lineInset = 2;
const ohlcInset = 3;
const yearMs = 365.25 * 86_400_000;

/** The points of `data` within the last `years` (all of them for null), in series order. */
export function sliceSeries<P extends SeriesPoint>(data: readonly P[], years: number | null, now: number): P[] {
  if (years === null) return data.slice();
  const start = now - years * yearMs;
  return data.filter((p) => p.t >= start);
}

/**
 * The change over a sliced series: whole percent from 10 % on, else one decimal.
 * None when the first price is not positive, since no percentage is meaningful then.
 */
export function seriesChangeText(first: number, last: number): string | null {
  if (!(first > 0) || !Number.isFinite(last)) return null;
  const change = ((last - first) / first) * 100;
  if (!Number.isFinite(change)) return null;
  return formatPctFixed(change, Math.abs(change) >= 10 ? 0 : 1);
}

export function ohlcChangeText(changePct: number): string | null {
  return Number.isFinite(changePct) ? formatPctFixed(changePct, 2) : null;
}

export interface SparklineShape {
  points: string;
  up: boolean;
  change: string | null;
  firstT: number;
  lastT: number;
}

/** Polyline through the points spread evenly by index; null for fewer than 2 points. */
export function sparklineShape(points: readonly SeriesPoint[]): SparklineShape | null {
  const n = points.length;
  if (n < 2) return null;
  let lo = Infinity;
  let hi = -Infinity;
  for (const p of points) {
    lo = Math.min(lo, p.price);
    hi = Math.max(hi, p.price);
  }
  const span = hi - lo || 1;
  const usable = sparklineHeight - 2 * lineInset;
  const coords = points.map((p, i) => {
    const x = (i / (n - 1)) * sparklineWidth;
    const y = sparklineHeight - ((p.price - lo) / span) * usable - lineInset;
    return `${round3(x)},${round3(y)}`;
  });
  const first = points[0].price;
  const last = points[n - 1].price;
  return {
    points: coords.join(' '),
    up: last >= first,
    change: seriesChangeText(first, last),
    firstT: points[0].t,
    lastT: points[n - 1].t,
  };
}

function round3(v: number): number {
  return Math.round(v * 1000) / 1000;
}

export interface OhlcShape {
  yHigh: number;
  yLow: number;
  bodyTop: number;
  bodyBottom: number;
  up: boolean;
}

export function ohlcShape(o: OhlcSummary): OhlcShape {
  const range = o.high - o.low || 1;
  const usable = sparklineHeight - 2 * ohlcInset;
  const y = (p: number) => sparklineHeight - ((p - o.low) / range) * usable - ohlcInset;
  let bodyTop = Math.min(y(o.open), y(o.close));
  let bodyBottom = Math.max(y(o.open), y(o.close));
  if (bodyBottom - bodyTop < 1) {
    const mid = (bodyTop + bodyBottom) / 2;
    bodyTop = mid - 0.5;
    bodyBottom = mid + 0.5;
  }
  return { yHigh: y(o.high), yLow: y(o.low), bodyTop, bodyBottom, up: o.close >= o.open };
}

const monthYear = lazily(() => new Intl.DateTimeFormat('en-GB', { month: 'short', year: 'numeric', timeZone: 'UTC' }));

/** Short month and four-digit year of an instant in UTC, e.g. "Mar 2024". */
export function monthYearUtc(ms: number): string {
  return monthYear().format(new Date(ms));
}
