// Layout of the intraday candle chart. The spot record has holes wherever the
// app was closed, so time is to scale only inside an unbroken run of samples;
// runs are joined by short bridges instead of drawing the empty hours.

import { lazily } from '../shared/lazily';

/** One recorded spot reading as the chart reads it (USD per ounce, epoch ms). */
export interface ChartSample {
  price: number;
  time: number;
}

export interface Candle {
  run: number;
  t: number;
  open: number;
  high: number;
  low: number;
  close: number;
  x: number;
}

export interface CandleLayout {
  bucketMin: number;
  slot: number;
  bridge: number;
  candles: Candle[];
}

export interface SampleRun {
  first: number;
  last: number;
}

export interface BucketChoice {
  bucketMin: number;
  count: number;
  slot: number;
}

export const intradayChartWidth = 368;
export const intradayChartHeight = 72;
export const intradayChartPadX = 3;
export const intradayChartPadY = 12;
export const gapThresholdMs = 900_000;
export const maxBridgeWidth = 10;
export const bucketSizesMin = [5, 10, 15, 20, 30, 60, 120, 240, 360, 720, 1440] as const;
export const targetCandleCount = 26;
export const minCandleSlot = 7;
export const maxCandleBodyWidth = 9;

const innerWidth = intradayChartWidth - 2 * intradayChartPadX;
const bridgeShare = 0.4;
const minuteMs = 60_000;

export function splitRuns(samples: readonly ChartSample[]): SampleRun[] {
  const runs: SampleRun[] = [];
  for (let i = 0; i < samples.length; i++) {
    if (i === 0 || samples[i].time - samples[i - 1].time > gapThresholdMs) runs.push({ first: i, last: i });
    else runs[runs.length - 1].last = i;
  }
  return runs;
}

export function countCandles(samples: readonly ChartSample[], runs: readonly SampleRun[], bucketMs: number): number {
  let count = 0;
  for (const run of runs) {
    let prev = Number.NaN;
    for (let i = run.first; i <= run.last; i++) {
      const index = Math.floor(samples[i].time / bucketMs);
      if (i === run.first || index !== prev) count++;
      prev = index;
    }
  }
  return count;
}

export function bridgeWidth(runCount: number): number {
  const bridges = runCount - 1;
  if (bridges <= 0) return 0;
  return Math.min(Math.max((innerWidth * bridgeShare) / bridges, 1), maxBridgeWidth);
}

export function chooseBucket(samples: readonly ChartSample[], runs: readonly SampleRun[], bridge: number): BucketChoice {
  const width = innerWidth - bridge * Math.max(runs.length - 1, 0);
  const measure = (bucketMin: number): BucketChoice => {
    const count = countCandles(samples, runs, bucketMin * minuteMs);
    return { bucketMin, count, slot: width / Math.max(count, 1) };
  };
  let chosen: BucketChoice | null = null;
  for (const size of bucketSizesMin) {
    const option = measure(size);
    if (option.slot < minCandleSlot) continue;
    if (chosen === null || Math.abs(option.count - targetCandleCount) < Math.abs(chosen.count - targetCandleCount)) {
      chosen = option;
    }
  }
  return chosen ?? measure(bucketSizesMin[bucketSizesMin.length - 1]);
}

/** The chart's candles, or null for fewer than 2 samples. */
export function layoutCandles(samples: readonly ChartSample[]): CandleLayout | null {
  if (samples.length < 2) return null;
  const runs = splitRuns(samples);
  const bridge = bridgeWidth(runs.length);
  const { bucketMin, slot } = chooseBucket(samples, runs, bridge);
  const bucketMs = bucketMin * minuteMs;
  const candles: Candle[] = [];
  let x = intradayChartPadX;
  runs.forEach((run, runIndex) => {
    if (runIndex > 0) x += bridge;
    let prev = Number.NaN;
    let current: Candle | null = null;
    for (let i = run.first; i <= run.last; i++) {
      const { price, time } = samples[i];
      const index = Math.floor(time / bucketMs);
      if (current === null || index !== prev) {
        current = { run: runIndex, t: index * bucketMs, open: price, high: price, low: price, close: price, x: x + slot / 2 };
        candles.push(current);
        x += slot;
      } else {
        current.high = Math.max(current.high, price);
        current.low = Math.min(current.low, price);
        current.close = price;
      }
      prev = index;
    }
  });
  return { bucketMin, slot, bridge, candles };
}

export interface PriceScale {
  lo: number;
  hi: number;
  y: (price: number) => number;
}

/** Vertical scale over the samples' own low and high: hi at y 12, lo at y 60. */
export function priceScale(samples: readonly ChartSample[]): PriceScale {
  let lo = Infinity;
  let hi = -Infinity;
  for (const s of samples) {
    lo = Math.min(lo, s.price);
    hi = Math.max(hi, s.price);
  }
  const usable = intradayChartHeight - 2 * intradayChartPadY;
  // A flat record has no high or low to show: it is drawn across the middle,
  // clear of the captions along the top and bottom edges.
  if (hi === lo) return { lo, hi, y: () => intradayChartHeight / 2 };
  const range = hi - lo;
  return { lo, hi, y: (p) => intradayChartHeight - ((p - lo) / range) * usable - intradayChartPadY };
}

export function candleBodyWidth(slot: number): number {
  return Math.min(Math.max(slot * 0.58, 1.6), maxCandleBodyWidth);
}

/** Where one candle is drawn, in chart units: its wick ends and its body. */
export interface CandleMarks {
  wickTop: number;
  wickBottom: number;
  bodyTop: number;
  bodyHeight: number;
  bodyLeft: number;
  bodyWidth: number;
}

/** Stroke width of wicks and body outlines. */
export const candleStroke = 1;

/**
 * The captions sit in the insets above and below the price band, so every
 * mark, outline included, stays inside the band: a body of the minimum height
 * at the low (or high) is moved inwards rather than drawn into a caption.
 */
export function candleMarks(candle: Candle, y: (price: number) => number, slot: number): CandleMarks {
  const bandTop = intradayChartPadY + candleStroke / 2;
  const bandBottom = intradayChartHeight - intradayChartPadY - candleStroke / 2;
  const yOpen = y(candle.open);
  const yClose = y(candle.close);
  let top = Math.max(Math.min(yOpen, yClose), bandTop);
  let bottom = Math.min(Math.max(yOpen, yClose), bandBottom);
  if (bottom - top < 1) {
    top = Math.min(top, bandBottom - 1);
    bottom = top + 1;
  }
  const bodyWidth = candleBodyWidth(slot);
  return {
    wickTop: Math.min(y(candle.high), top),
    wickBottom: Math.max(y(candle.low), bottom),
    bodyTop: top,
    bodyHeight: bottom - top,
    bodyLeft: candle.x - bodyWidth / 2,
    bodyWidth,
  };
}

/** Left edge of the slot of the first candle at or after `time`; none before the first candle. */
export function ruleX(layout: CandleLayout, time: number): number | null {
  const index = layout.candles.findIndex((c) => c.t >= time);
  if (index <= 0) return null;
  return layout.candles[index].x - layout.slot / 2;
}

const maxWeeklyRules = 12;
// Twenty years of month rules: more would not fit apart among the candles, and
// a record spanning far longer (an imported file's stray dates) gets none.
const maxMonthlyRules = 240;

function localMidnight(ms: number): Date {
  const d = new Date(ms);
  return new Date(d.getFullYear(), d.getMonth(), d.getDate());
}

/** Local midnights for the chart's time rules: weekly Mondays, or month starts over longer spans. */
export function ruleTimes(first: number, last: number): number[] {
  const start = localMidnight(first);
  const monday = new Date(start.getFullYear(), start.getMonth(), start.getDate() + ((8 - start.getDay()) % 7 || 7));
  const weekly: number[] = [];
  for (let d = monday; d.getTime() <= last; d = new Date(d.getFullYear(), d.getMonth(), d.getDate() + 7)) {
    weekly.push(d.getTime());
    if (weekly.length > maxWeeklyRules) break;
  }
  if (weekly.length <= maxWeeklyRules) return weekly;
  const monthly: number[] = [];
  for (
    let d = new Date(start.getFullYear(), start.getMonth() + 1, 1);
    d.getTime() <= last && monthly.length <= maxMonthlyRules;
    d = new Date(d.getFullYear(), d.getMonth() + 1, 1)
  ) {
    monthly.push(d.getTime());
  }
  return monthly.length <= maxMonthlyRules ? monthly : [];
}

const shortMonth = lazily(() => new Intl.DateTimeFormat('en-GB', { month: 'short' }));

function dayParts(ms: number): { day: number; month: number; year: number; mon: string } {
  const d = new Date(ms);
  return { day: d.getDate(), month: d.getMonth(), year: d.getFullYear(), mon: shortMonth().format(d) };
}

export function dateSpanText(first: number, last: number): string {
  const a = dayParts(first);
  const b = dayParts(last);
  if (a.year !== b.year) return `${a.day} ${a.mon} ${a.year} – ${b.day} ${b.mon} ${b.year}`;
  if (a.month !== b.month) return `${a.day} ${a.mon} – ${b.day} ${b.mon} ${b.year}`;
  if (a.day !== b.day) return `${a.day}–${b.day} ${b.mon} ${b.year}`;
  return `${a.day} ${a.mon} ${a.year}`;
}

export function elapsedText(ms: number): string {
  const m = Math.round(ms / minuteMs);
  if (m < 60) return `${m}m`;
  const h = Math.floor(m / 60);
  if (h < 48) {
    const r = m % 60;
    return r === 0 ? `${h}h` : `${h}h ${r}m`;
  }
  const d = Math.floor(h / 24);
  const r = h % 24;
  return r === 0 ? `${d}d` : `${d}d ${r}h`;
}
