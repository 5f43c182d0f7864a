// The rebased overlay chart as plain numbers: which lines are in view for a
// range, the legend's changes, the too-short rule, the scales, ticks and
// labels. The component only draws what `overlayLayout` returns.

import type { HistoryPoint } from '../domain/long-term';
import { rangeOptions } from '../domain/range-options';
import { isUsableTime } from '../shared/times';
import type { BondView, MarketsScale, SeriesStates } from './market-series';
import { marketSeriesTable } from './market-series';
import { lazily } from '../shared/lazily';

export interface ChartSeries {
  key: string;
  colour: string;
  label: string;
  history: HistoryPoint[] | null;
  /** Hidden by the user, or too short for the range. */
  hidden: boolean;
}

export interface TimeTick {
  t: number;
  label: string;
}

export const overlayWidth = 320;
export const overlayHeight = 140;
export const overlayMarginLeft = 34;
export const overlayMarginRight = 6;
export const overlayMarginTop = 6;
export const overlayMarginBottom = 18;

const plotLeft = overlayMarginLeft;
const plotRight = overlayWidth - overlayMarginRight;
const plotTop = overlayMarginTop;
const plotBottom = overlayHeight - overlayMarginBottom;
const plotWidth = plotRight - plotLeft;
const plotHeight = plotBottom - plotTop;

const dayMs = 86_400_000;
const yearMs = 365.25 * dayMs;
/** On "all", a line may start this much after the earliest one and still be drawn. */
const allRangeSlackMs = 60 * dayMs;

const tooShortYears: Readonly<Record<string, number>> = { '6m': 0.5, '1y': 1, '5y': 5, '10y': 10, '20y': 20, '40y': 40, '55y': 55 };

export function rangeCutoff(rangeKey: string, now = Date.now()): number | null {
  const years = rangeOptions.find((o) => o.key === rangeKey)?.years ?? null;
  if (years === null || years === 0) return null;
  return now - years * yearMs;
}

/** Keys of the series whose loaded history does not reach back to the start of the range. */
export function tooShortSeries(rangeKey: string, states: SeriesStates, now = Date.now()): Set<string> {
  const firsts: [string, number][] = [];
  for (const [key, state] of Object.entries(states)) {
    const history = state.history;
    if (history && history.length >= 2) firsts.push([key, history[0].t]);
  }
  const short = new Set<string>();
  if (rangeKey === 'all') {
    if (firsts.length === 0) return short;
    const earliest = Math.min(...firsts.map(([, t]) => t));
    for (const [key, t] of firsts) if (t - earliest > allRangeSlackMs) short.add(key);
    return short;
  }
  const years = tooShortYears[rangeKey];
  if (years === undefined) return short;
  const cutoff = now - years * yearMs;
  for (const [key, t] of firsts) if (t > cutoff) short.add(key);
  return short;
}

/** The 11 lines in table order as the chart and the legend take them. */
export function buildChartSeries(
  states: SeriesStates,
  userHidden: ReadonlySet<string>,
  tooShort: ReadonlySet<string>,
  bondView: BondView,
): ChartSeries[] {
  return marketSeriesTable.map((series) => {
    let history = states[series.key]?.history ?? null;
    let label = series.label;
    if (series.key === 'bond') {
      label = `${series.label} ${bondView}`;
      if (bondView === 'price' && history) history = history.filter((p) => p.price > 0).map((p) => ({ t: p.t, price: 1 / p.price }));
    }
    return { key: series.key, colour: series.colour, label, history, hidden: userHidden.has(series.key) || tooShort.has(series.key) };
  });
}

export interface LineInView {
  key: string;
  colour: string;
  first: HistoryPoint;
  last: HistoryPoint;
  /** Each point's price over the first one's, times 100. */
  points: { t: number; v: number }[];
}

const usablePrice = (price: number) => Number.isFinite(price) && price > 0;

/** The shown lines cut to the range and rebased to 100 at their start. */
export function linesInView(series: readonly ChartSeries[], rangeKey: string, now = Date.now()): LineInView[] {
  const cutoff = rangeCutoff(rangeKey, now);
  let candidates = series.flatMap((s) => {
    if (s.hidden || !s.history || s.history.length < 2) return [];
    const inRange = s.history.filter((p) => usablePrice(p.price) && isUsableTime(p.t) && (cutoff === null || p.t >= cutoff));
    return inRange.length >= 2 ? [{ series: s, points: inRange }] : [];
  });
  if (rangeKey === 'all' && candidates.length > 0) {
    const start = Math.max(...candidates.map((c) => c.points[0].t));
    candidates = candidates.map((c) => ({ series: c.series, points: c.points.filter((p) => p.t >= start) }));
  }
  return candidates.flatMap(({ series: s, points }) => {
    if (points.length < 2) return [];
    const base = points[0].price;
    return [
      {
        key: s.key,
        colour: s.colour,
        first: points[0],
        last: points[points.length - 1],
        points: points.map((p) => ({ t: p.t, v: (p.price / base) * 100 })),
      },
    ];
  });
}

/** Change over the range in per cent, by series key; null for a series not drawn. */
export function legendChanges(series: readonly ChartSeries[], rangeKey: string, now = Date.now()): Record<string, number | null> {
  const changes: Record<string, number | null> = {};
  for (const s of series) changes[s.key] = null;
  for (const line of linesInView(series, rangeKey, now)) {
    changes[line.key] = ((line.last.price - line.first.price) / line.first.price) * 100;
  }
  return changes;
}

/** "+153%", "−12.3%" (with a minus sign): one decimal below 100. */
export function formatChange(pct: number): string {
  const size = Math.abs(pct);
  return `${pct >= 0 ? '+' : '−'}${size >= 100 ? size.toFixed(0) : size.toFixed(1)}%`;
}

// By size, so the padded bottom of a steep linear chart reads "-253", not "-252.7".
export function axisValueLabel(v: number): string {
  const size = Math.abs(v);
  if (size >= 10_000) return `${(v / 1000).toFixed(0)}k`;
  if (size >= 1000) return `${(v / 1000).toFixed(1)}k`;
  if (size >= 10) return v.toFixed(0);
  return v.toFixed(1);
}

const monthYear = lazily(() => new Intl.DateTimeFormat('en-GB', { month: 'short', year: '2-digit' }));
const shortMonthUtc = lazily(() => new Intl.DateTimeFormat('en-GB', { month: 'short', timeZone: 'UTC' }));

export function edgeDateLabel(time: number, spanYears: number): string {
  if (!isUsableTime(time)) return '';
  if (spanYears >= 3) return String(new Date(time).getUTCFullYear());
  return monthYear().format(time);
}

const tickSteps: readonly { upTo: number; unit: 'month' | 'year'; step: number }[] = [
  { upTo: 0.6, unit: 'month', step: 1 },
  { upTo: 1.2, unit: 'month', step: 2 },
  { upTo: 2.5, unit: 'month', step: 4 },
  { upTo: 6, unit: 'year', step: 1 },
  { upTo: 12, unit: 'year', step: 2 },
  { upTo: 30, unit: 'year', step: 5 },
  { upTo: 60, unit: 'year', step: 10 },
  { upTo: Infinity, unit: 'year', step: 20 },
];

const upToMultiple = (n: number, step: number) => Math.ceil(n / step) * step;

/** More ticks than the plot could show apart; the tick loops never step further. */
const maxTicks = 40;

/**
 * The table's step, except for spans no real series has (thousands of years,
 * a hostile reply's): the year step grows by tens until the ticks fit.
 */
function tickStep(years: number): { unit: 'month' | 'year'; step: number } {
  const { unit, step } = tickSteps.find((row) => years <= row.upTo) ?? tickSteps[tickSteps.length - 1];
  if (unit === 'month' || years / step <= maxTicks) return { unit, step };
  return { unit, step: step * 10 ** Math.ceil(Math.log10(years / step / maxTicks)) };
}

/** Ticks on whole years or on months counted from January, from `start` to `end`. */
export function timeTicks(start: number, end: number): TimeTick[] {
  if (!isUsableTime(start) || !isUsableTime(end) || end < start) return [];
  const { unit, step } = tickStep((end - start) / yearMs);
  const from = new Date(start);
  const ticks: TimeTick[] = [];
  // A step past the last date there is gives NaN, which the `<=` test also ends on.
  if (unit === 'year') {
    const onNewYear = from.getUTCMonth() === 0 && from.getUTCDate() === 1 && from.getUTCHours() === 0;
    let y = upToMultiple(from.getUTCFullYear() + (onNewYear ? 0 : 1), step);
    for (let i = 0; i <= maxTicks; i += 1, y += step) {
      const t = Date.UTC(y, 0, 1);
      if (!(t <= end)) break;
      if (t >= start) ticks.push({ t, label: String(y) });
    }
    return ticks;
  }
  const m = from.getUTCMonth();
  let month = upToMultiple(m, step);
  if (month === m && (from.getUTCDate() > 1 || from.getUTCHours() > 0)) month += step;
  let year = from.getUTCFullYear();
  for (let i = 0; i <= maxTicks; i += 1) {
    year += Math.floor(month / 12);
    month %= 12;
    const t = Date.UTC(year, month, 1);
    if (!(t <= end)) break;
    if (t >= start) ticks.push({ t, label: month === 0 ? String(year) : shortMonthUtc().format(t) });
    month += step;
  }
  return ticks;
}

export interface AxisLabel {
  text: string;
  y: number;
  className: string;
}

export interface OverlayLayout {
  baselineY: number;
  valueLabels: AxisLabel[];
  ticks: { x: number; label: string }[];
  startLabel: string;
  endLabel: string;
  lines: { key: string; colour: string; points: string }[];
}

const coordinate = (n: number) => String(Math.round(n * 100) / 100);

/** The drawing of the lines in view, or null when there is none to draw. */
export function overlayLayout(
  series: readonly ChartSeries[],
  rangeKey: string,
  scale: MarketsScale,
  now = Date.now(),
): OverlayLayout | null {
  const lines = linesInView(series, rangeKey, now);
  if (lines.length === 0) return null;
  const tMin = Math.min(...lines.map((l) => l.points[0].t));
  const tMax = Math.max(...lines.map((l) => l.points[l.points.length - 1].t));
  if (!Number.isFinite(tMin)) return null;
  let vMin = 100;
  let vMax = 100;
  for (const line of lines) {
    for (const p of line.points) {
      if (p.v < vMin) vMin = p.v;
      if (p.v > vMax) vMax = p.v;
    }
  }

  const log = scale === 'log';
  const f = log ? (v: number) => Math.log10(Math.max(v, 0.01)) : (v: number) => v;
  const inverse = log ? (u: number) => 10 ** u : (u: number) => u;
  const a = f(log ? Math.max(vMin, 0.01) : vMin);
  const b = f(vMax);
  const pad = Math.max(b - a, log ? 0.05 : 4) * 0.08;
  const lo = a - pad;
  const hi = b + pad;
  const span = hi - lo || 1;
  const tSpan = tMax - tMin || 1;
  const x = (t: number) => plotLeft + ((t - tMin) / tSpan) * plotWidth;
  const y = (v: number) => plotTop + (1 - (f(v) - lo) / span) * plotHeight;
  const yOfScaled = (u: number) => plotTop + (1 - (u - lo) / span) * plotHeight;

  const edgeGap = 0.14 * tSpan;
  const ticks = timeTicks(tMin, tMax)
    .filter((tick) => tick.t - tMin > edgeGap && tMax - tick.t > edgeGap)
    .map((tick) => ({ x: x(tick.t), label: tick.label }));
  const spanYears = tSpan / yearMs;

  return {
    baselineY: y(100),
    valueLabels: [
      { text: axisValueLabel(inverse(hi)), y: yOfScaled(hi) + 3, className: 'overlay-axis' },
      { text: '100', y: y(100) + 3, className: 'overlay-axis overlay-axis-100' },
      { text: axisValueLabel(inverse(lo)), y: yOfScaled(lo) + 3, className: 'overlay-axis' },
    ],
    ticks,
    startLabel: edgeDateLabel(tMin, spanYears),
    endLabel: edgeDateLabel(tMax, spanYears),
    lines: lines.map((line) => ({
      key: line.key,
      colour: line.colour,
      points: line.points.map((p) => `${coordinate(x(p.t))},${coordinate(y(p.v))}`).join(' '),
    })),
  };
}

export const overlayPlot = { left: plotLeft, right: plotRight, top: plotTop, bottom: plotBottom };
