// @vitest-environment jsdom
import { act, fireEvent, render, renderHook, screen } from '@testing-library/react';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { useWeeklyHistory } from './use-weekly-history';
import { WeeklyMetricGraph } from './weekly-graph';
import { metricBars, metricHistoryStorageKey, weekStartUtc, type WeeklyMetricEntry } from './weekly-history';

const W0 = Date.UTC(2025, 0, 6);
const weekMs = 7 * 86_400_000;
const entry = (i: number, pct: number): WeeklyMetricEntry => ({ week: W0 + i * weekMs, pct, t: W0 + i * weekMs });

afterEach(() => vi.useRealTimers());

describe('metricBars', () => {
  it('draws one small entry at the greatest bar width, centred, scaled to at least 1', () => {
    const [bar] = metricBars([entry(0, 0.4)]);
    expect(bar).toMatchObject({ x: 72, width: 16, up: true, title: '06/01/2025  +0.4%' });
    expect(bar.height).toBeCloseTo(13.6, 10);
    expect(bar.y).toBeCloseTo(36 - 13.6, 10);
  });

  it('draws zero half a unit high as a rise and a fall downwards from the zero line', () => {
    const [zero, fall, rise] = metricBars([entry(0, 0), entry(1, -20), entry(2, 10)]);
    expect(zero).toMatchObject({ y: 36, height: 0.5, up: true, title: '06/01/2025  +0.0%' });
    expect(fall).toMatchObject({ y: 36, height: 34, up: false, title: '13/01/2025  -20.0%' });
    expect(rise).toMatchObject({ y: 19, height: 17, up: true });
    expect(rise.x - fall.x).toBe(26);
  });

  it('fits 52 weeks in the width with bars just above the least width', () => {
    const bars = metricBars(Array.from({ length: 52 }, (_, i) => entry(i, i - 26)));
    expect(bars[0].width).toBeCloseTo((160 / 52) * 0.72, 10);
    expect(bars[0].x).toBeCloseTo(160 / 52 / 2 - bars[0].width / 2, 10);
    expect(bars[51].x + bars[51].width).toBeCloseTo(160 - (160 / 52 - bars[0].width) / 2, 10);
  });
});

describe('WeeklyMetricGraph', () => {
  it('asks for time while empty and offers no reset', () => {
    const { container } = render(<WeeklyMetricGraph history={[]} onReset={() => undefined} />);
    expect(container.querySelector('.metric-graph-title')?.textContent).toBe('Cost → Intrinsic');
    expect(container.querySelector('.metric-graph-empty')?.textContent).toBe('Builds up one bar per week');
    expect(screen.queryByText('Reset')).toBeNull();
  });

  it('draws a coloured bar per week with its tooltip and resets on request', () => {
    const onReset = vi.fn();
    const { container } = render(<WeeklyMetricGraph history={[entry(0, 2), entry(1, -1)]} onReset={onReset} />);
    const rects = [...container.querySelectorAll('.metric-graph-svg rect')] as SVGRectElement[];
    expect(rects.map((r) => [r.style.fill, r.querySelector('title')?.textContent])).toEqual([
      ['var(--up)', '06/01/2025  +2.0%'],
      ['var(--down)', '13/01/2025  -1.0%'],
    ]);
    fireEvent.click(screen.getByTitle('Clear the weekly history and start fresh'));
    expect(onReset).toHaveBeenCalledTimes(1);
  });
});

describe('useWeeklyHistory', () => {
  const now = W0 + 3 * weekMs + 5_000;
  const stored = () => JSON.parse(localStorage.getItem(metricHistoryStorageKey) ?? 'null') as unknown;

  it('records the current week at once, follows the percentage and records again after a reset', () => {
    vi.useFakeTimers({ now, toFake: ['Date'] });
    localStorage.setItem(metricHistoryStorageKey, JSON.stringify([entry(0, 1)]));
    const { result, rerender } = renderHook(({ pct, count }) => useWeeklyHistory(pct, count), {
      initialProps: { pct: 5 as number | null, count: 2 },
    });
    const thisWeek = { week: weekStartUtc(now), pct: 5, t: now };
    expect(result.current.history).toEqual([entry(0, 1), thisWeek]);
    rerender({ pct: null, count: 2 });
    expect(result.current.history).toEqual([entry(0, 1), thisWeek]);
    rerender({ pct: 6, count: 2 });
    expect(result.current.history.at(-1)).toEqual({ ...thisWeek, pct: 6 });
    act(() => result.current.reset());
    expect(result.current.history).toEqual([{ ...thisWeek, pct: 6 }]);
    expect(stored()).toEqual(result.current.history);
  });

  it('empties the history when nothing is held, also when the card is created', () => {
    localStorage.setItem(metricHistoryStorageKey, JSON.stringify([entry(0, 1)]));
    const { result } = renderHook(() => useWeeklyHistory(null, 0));
    expect(result.current.history).toEqual([]);
    expect(stored()).toEqual([]);
  });
});
