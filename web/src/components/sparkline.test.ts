import { describe, expect, it } from 'vitest';
import { formatPctFixed } from '../shared/numbers';
import { monthYearUtc, ohlcChangeText, ohlcShape, seriesChangeText, sliceSeries, sparklineShape } from './sparkline';

const day = 86_400_000;
const now = Date.UTC(2025, 5, 1);

describe('sliceSeries', () => {
  const series = [
    { t: now - 400 * day, price: 1 },
    { t: now - 0.5 * 365.25 * day, price: 2 },
    { t: now - 10 * day, price: 3 },
  ];

  it('keeps points at or after the range start, in series order', () => {
    expect(sliceSeries(series, 0.5, now).map((p) => p.price)).toEqual([2, 3]);
    expect(sliceSeries(series, 1, now).map((p) => p.price)).toEqual([2, 3]);
    expect(sliceSeries(series, 5, now).map((p) => p.price)).toEqual([1, 2, 3]);
    expect(sliceSeries(series, null, now)).toEqual(series);
  });

  it('leaves one point of two for 6 months, so nothing is drawn there but All is', () => {
    const two = [series[0], series[2]];
    expect(sparklineShape(sliceSeries(two, 0.5, now))).toBeNull();
    expect(sparklineShape(sliceSeries(two, null, now))).not.toBeNull();
  });
});

describe('change texts', () => {
  it.each([
    [100, 95, '\u22125.0%'],
    [100, 100, '+0.0%'],
    [100, 112.5, '+13%'],
    [100, 109.96, '+10.0%'],
    [100, 110.4, '+10%'],
    [100, 80, '\u221220%'],
    [100, 99.96, '\u22120.0%'],
    [0, 5, null],
    [-3, 5, null],
  ])('from %f to %f reads %s', (first, last, text) => {
    expect(seriesChangeText(first, last)).toBe(text);
  });

  it('writes fixed decimals with the minus sign', () => {
    expect(formatPctFixed(0, 2)).toBe('+0.00%');
    expect(formatPctFixed(-1.234, 2)).toBe('\u22121.23%');
    expect(formatPctFixed(2.5, 0)).toBe('+3%');
    expect(ohlcChangeText(Number.NaN)).toBeNull();
    expect(ohlcChangeText(3)).toBe('+3.00%');
  });
});

describe('sparklineShape', () => {
  it('spreads points by index and scales to the series own range', () => {
    const shape = sparklineShape([
      { t: 1, price: 10 },
      { t: 2, price: 30 },
      { t: 50, price: 20 },
    ])!;
    expect(shape.points).toBe('0,30 43,2 86,16');
    expect(shape.up).toBe(true);
    expect(shape.change).toBe('+100%');
  });

  it('draws a flat series at y 30 in the up colour', () => {
    const shape = sparklineShape([
      { t: 1, price: 7 },
      { t: 2, price: 7 },
    ])!;
    expect(shape.points).toBe('0,30 86,30');
    expect(shape.up).toBe(true);
  });

  it('marks a falling series down', () => {
    expect(
      sparklineShape([
        { t: 1, price: 100 },
        { t: 2, price: 95 },
      ])!.up,
    ).toBe(false);
  });
});

describe('ohlcShape', () => {
  it('gives an unchanged day a body of one unit in the middle', () => {
    const shape = ohlcShape({ open: 100, high: 110, low: 90, close: 100, changePct: 0 });
    expect(shape).toEqual({ yHigh: 3, yLow: 29, bodyTop: 15.5, bodyBottom: 16.5, up: true });
  });

  it('spans open to close for a falling day', () => {
    const shape = ohlcShape({ open: 110, high: 110, low: 90, close: 90, changePct: -18 });
    expect(shape).toMatchObject({ bodyTop: 3, bodyBottom: 29, up: false });
  });
});

describe('monthYearUtc', () => {
  it('reads the UTC month, not the local one', () => {
    expect(monthYearUtc(Date.UTC(2024, 2, 5))).toBe('Mar 2024');
    // 23:30 UTC on 31 May is already June in London.
    expect(monthYearUtc(Date.UTC(2024, 4, 31, 23, 30))).toBe('May 2024');
  });
});
