import { describe, expect, it } from 'vitest';
import {
  bridgeWidth,
  candleMarks,
  dateSpanText,
  elapsedText,
  layoutCandles,
  priceScale,
  ruleTimes,
  ruleX,
  splitRuns,
  type ChartSample,
} from './candle-layout';

const min = 60_000;
// A whole UTC hour, so that 5-minute buckets line up with the samples.
const t0 = Date.UTC(2025, 2, 3, 9, 0);

function series(count: number, stepMs: number, start = t0, price = (i: number) => 2000 + i): ChartSample[] {
  return Array.from({ length: count }, (_, i) => ({ time: start + i * stepMs, price: price(i) }));
}

describe('layoutCandles', () => {
  const twoRuns = [...series(12, 5 * min), ...series(12, 5 * min, t0 + 11 * 5 * min + 15 * min + 1)];
  const cases: {
    name: string;
    samples: ChartSample[];
    bucketMin: number;
    candles: number;
    bridge: number;
    runs: number;
  }[] = [
    { name: 'two samples in one bucket', samples: series(2, min), bucketMin: 5, candles: 1, bridge: 0, runs: 1 },
    { name: 'few samples, one run', samples: series(6, 5 * min), bucketMin: 5, candles: 6, bridge: 0, runs: 1 },
    // 5 and 10 minutes give slots under 7; 20 minutes (30 candles) beats 15 (40) and 30 (20).
    { name: 'many samples, one run', samples: series(120, 5 * min), bucketMin: 20, candles: 30, bridge: 0, runs: 1 },
    {
      name: 'a pause of exactly 15 minutes',
      samples: [...series(3, 5 * min), ...series(3, 5 * min, t0 + 10 * min + 15 * min)],
      bucketMin: 5,
      candles: 6,
      bridge: 0,
      runs: 1,
    },
    { name: 'a gap of 15 minutes and 1 ms', samples: twoRuns, bucketMin: 5, candles: 24, bridge: 10, runs: 2 },
  ];

  it.each(cases)('$name', ({ samples, bucketMin, candles, bridge, runs }) => {
    const layout = layoutCandles(samples)!;
    expect(layout.bucketMin).toBe(bucketMin);
    expect(layout.candles).toHaveLength(candles);
    expect(layout.bridge).toBe(bridge);
    expect(new Set(layout.candles.map((c) => c.run)).size).toBe(runs);
    // Candles fill the inner width exactly: slots plus bridges span 3 … 365.
    const used = layout.slot * candles + layout.bridge * (runs - 1);
    expect(used).toBeCloseTo(362, 6);
    expect(layout.candles[0].x).toBeCloseTo(3 + layout.slot / 2, 6);
  });

  it('returns none for fewer than two samples', () => {
    expect(layoutCandles([])).toBeNull();
    expect(layoutCandles(series(1, min))).toBeNull();
  });

  it('folds the samples of a bucket into open, high, low and close', () => {
    const prices = [10, 14, 8, 11, 20];
    const minutes = [0, 1, 2, 4, 6];
    const layout = layoutCandles(minutes.map((m, i) => ({ time: t0 + m * min, price: prices[i] })))!;
    const [first, second] = layout.candles;
    expect(first).toMatchObject({ t: t0, open: 10, high: 14, low: 8, close: 11 });
    expect(second).toMatchObject({ t: t0 + 5 * min, open: 20, high: 20, low: 20, close: 20 });
    expect(second.x - first.x).toBeCloseTo(layout.slot, 6);
  });

  it('starts the second run after a bridge', () => {
    const layout = layoutCandles(twoRunsOf(3))!;
    const firstOfRun2 = layout.candles.find((c) => c.run === 1)!;
    const lastOfRun1 = layout.candles.filter((c) => c.run === 0).at(-1)!;
    expect(firstOfRun2.x - lastOfRun1.x).toBeCloseTo(layout.slot + layout.bridge, 6);
  });

  it('takes whole days when every size leaves slots too narrow', () => {
    // 120 samples a day apart, each its own run: even 1440 minutes gives 120 candles.
    const layout = layoutCandles(series(120, 86_400_000))!;
    expect(layout.bucketMin).toBe(1440);
    expect(layout.candles).toHaveLength(120);
    expect(layout.slot).toBeLessThan(7);
  });
});

function twoRunsOf(n: number): ChartSample[] {
  return [...series(n, 5 * min), ...series(n, 5 * min, t0 + 6 * 3_600_000)];
}

describe('splitRuns and bridgeWidth', () => {
  it('splits strictly beyond 15 minutes', () => {
    expect(splitRuns(series(3, 15 * min))).toEqual([{ first: 0, last: 2 }]);
    expect(splitRuns(series(3, 15 * min + 1))).toEqual([
      { first: 0, last: 0 },
      { first: 1, last: 1 },
      { first: 2, last: 2 },
    ]);
  });

  it.each([
    [1, 0],
    [2, 10],
    [20, 144.8 / 19],
    [200, 1],
    [1000, 1],
  ])('%i runs give bridges of %f', (runs, width) => {
    expect(bridgeWidth(runs)).toBeCloseTo(width, 9);
  });
});

describe('priceScale', () => {
  it('puts hi at y 12 and lo at y 60, and a flat series across the middle', () => {
    const { y } = priceScale([
      { time: 0, price: 100 },
      { time: 1, price: 110 },
    ]);
    expect(y(110)).toBe(12);
    expect(y(100)).toBe(60);
    expect(priceScale(series(3, min, t0, () => 5)).y(5)).toBe(36);
  });
});

describe('candleMarks', () => {
  // The captions lie above y 12 and below y 60; outlines are 1 unit wide.
  const steps = (prices: number[]) => prices.map((price, i) => ({ time: t0 + i * 5 * min, price }));
  it.each([
    ['one flat candle', series(2, min, t0, () => 2000), 36, 37],
    ['flat candles', series(30, 5 * min, t0, () => 2000), 36, 37],
    ['a sliver at the low', steps([2010, 2000]), 58.5, 59.5],
    ['a sliver at the high', steps([2000, 2010]), 12.5, 13.5],
    ['a body across the whole band', series(2, min, t0, (i) => (i === 0 ? 2010 : 2000)), 12.5, 59.5],
  ])('%s stays clear of the captions', (_name, samples, lastTop, lastBottom) => {
    const layout = layoutCandles(samples)!;
    const { y } = priceScale(samples);
    const marks = layout.candles.map((c) => candleMarks(c, y, layout.slot));
    for (const m of marks) {
      expect(m.bodyTop - 0.5).toBeGreaterThanOrEqual(12);
      expect(m.bodyTop + m.bodyHeight + 0.5).toBeLessThanOrEqual(60);
      expect(m.bodyHeight).toBeGreaterThanOrEqual(1);
      expect(m.wickTop).toBeGreaterThanOrEqual(12);
      expect(m.wickBottom).toBeLessThanOrEqual(60);
    }
    const last = marks[marks.length - 1];
    expect([last.bodyTop, last.bodyTop + last.bodyHeight]).toEqual([lastTop, lastBottom]);
  });

  it('still reaches the high and the low with its wicks', () => {
    const samples = steps([2005, 2010, 2000, 2005]);
    const layout = layoutCandles(samples)!;
    const { y } = priceScale(samples);
    const marks = layout.candles.map((c) => candleMarks(c, y, layout.slot));
    expect(Math.min(...marks.map((m) => m.wickTop))).toBe(12);
    expect(Math.max(...marks.map((m) => m.wickBottom))).toBe(60);
  });
});

describe('ruleX', () => {
  it('marks the left edge of the first candle at or after the time, never the first candle', () => {
    const layout = layoutCandles(series(6, 5 * min))!;
    expect(ruleX(layout, t0)).toBeNull();
    expect(ruleX(layout, t0 + 7 * min)).toBeCloseTo(layout.candles[2].x - layout.slot / 2, 9);
    expect(ruleX(layout, t0 + 60 * min)).toBeNull();
  });
});

describe('ruleTimes', () => {
  const local = (y: number, m: number, d: number, h = 0) => new Date(y, m - 1, d, h).getTime();

  it('gives no weekly rule when the next Monday lies after the last sample', () => {
    expect(ruleTimes(local(2025, 3, 3, 9), local(2025, 3, 4, 18))).toEqual([]);
  });

  it('steps a full week from a Monday and stops at the last sample', () => {
    expect(ruleTimes(local(2025, 3, 3, 9), local(2025, 3, 17))).toEqual([local(2025, 3, 10), local(2025, 3, 17)]);
  });

  it('keeps local midnights across the clock change', () => {
    // British Summer Time begins on 30 March 2025.
    const rules = ruleTimes(local(2025, 3, 20), local(2025, 4, 8));
    expect(rules).toEqual([local(2025, 3, 24), local(2025, 3, 31), local(2025, 4, 7)]);
  });

  it('switches to month starts beyond twelve weeks', () => {
    const first = local(2025, 1, 15, 10);
    expect(ruleTimes(first, first + 13 * 7 * 86_400_000)).toEqual([local(2025, 2, 1), local(2025, 3, 1), local(2025, 4, 1)]);
  });

  it('gives twenty years of month starts at most, and none over every date there is', () => {
    expect(ruleTimes(local(2005, 1, 15), local(2025, 1, 1))).toHaveLength(240);
    expect(ruleTimes(local(2005, 1, 15), local(2025, 2, 1))).toEqual([]);
    expect(ruleTimes(-8.64e15, 8.64e15)).toEqual([]);
    expect(ruleTimes(8.64e15 - 2 * 365 * 86_400_000, 8.64e15)).toHaveLength(24);
  });
});

describe('span texts', () => {
  it.each([
    [60, '1h'],
    [59.6, '1h'],
    [205, '3h 25m'],
    [54 * 60, '2d 6h'],
    [48 * 60, '2d'],
    [47 * 60 + 59, '47h 59m'],
    [0.4, '0m'],
    [42.5, '43m'],
  ])('%f minutes read %s', (minutes, text) => {
    expect(elapsedText(minutes * min)).toBe(text);
  });

  it.each([
    [new Date(2024, 11, 30, 12).getTime(), new Date(2025, 0, 2, 8).getTime(), '30 Dec 2024 – 2 Jan 2025'],
    [new Date(2025, 2, 3).getTime(), new Date(2025, 2, 5, 23).getTime(), '3–5 Mar 2025'],
    [new Date(2025, 0, 31).getTime(), new Date(2025, 1, 2).getTime(), '31 Jan – 2 Feb 2025'],
    [new Date(2025, 5, 7, 1).getTime(), new Date(2025, 5, 7, 23).getTime(), '7 Jun 2025'],
  ])('%i to %i reads %s', (first, last, text) => {
    expect(dateSpanText(first, last)).toBe(text);
  });
});
