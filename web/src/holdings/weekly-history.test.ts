import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { type MemoryStorage, useMemoryStorage } from '../testing/memory-storage';
import {
  loadMetricHistory,
  mergeMetricHistory,
  metricHistoryStorageKey,
  recordWeeklyMetric,
  updateMetricHistory,
  weekStartUtc,
  type WeeklyMetricEntry,
} from './weekly-history';

const utc = (iso: string) => Date.parse(`${iso}Z`);
const weekMs = 7 * 86_400_000;
// Monday 6 January 2025.
const W0 = utc('2025-01-06T00:00:00');
const entry = (weekIndex: number, pct: number, t = W0 + weekIndex * weekMs + 1): WeeklyMetricEntry => ({
  week: W0 + weekIndex * weekMs,
  pct,
  t,
});
const stored = () => JSON.parse(storage.getItem(metricHistoryStorageKey) ?? 'null') as unknown;

let storage: MemoryStorage;
beforeEach(() => {
  storage = useMemoryStorage();
});
afterEach(() => vi.unstubAllGlobals());

describe('weekStartUtc', () => {
  it.each([
    ['2025-01-12T23:59:59.999', '2025-01-06T00:00:00'],
    ['2025-01-13T00:00:00', '2025-01-13T00:00:00'],
    ['2025-01-08T12:30:00', '2025-01-06T00:00:00'],
    // Across a month and a year, and before 1970.
    ['2025-01-01T10:00:00', '2024-12-30T00:00:00'],
    ['1969-12-31T23:00:00', '1969-12-29T00:00:00'],
  ])('%s falls in the week of %s', (at, monday) => {
    expect(weekStartUtc(utc(at))).toBe(utc(monday));
  });
});

describe('recording', () => {
  it('replaces the week’s entry with a new percentage and writes nothing for the same one', () => {
    const first = recordWeeklyMetric([], 1.5, W0 + 10);
    expect(first).toEqual([{ week: W0, pct: 1.5, t: W0 + 10 }]);
    const second = recordWeeklyMetric(first, -2, W0 + 20);
    expect(second).toEqual([{ week: W0, pct: -2, t: W0 + 20 }]);
    expect(stored()).toEqual(second);

    storage.removeItem(metricHistoryStorageKey);
    expect(recordWeeklyMetric(second, -2, W0 + 30)).toBe(second);
    expect(storage.getItem(metricHistoryStorageKey)).toBeNull();
  });

  it('appends a new week, also after an entry of a later week, and keeps the last 52', () => {
    const later = [entry(5, 3)];
    expect(recordWeeklyMetric(later, 3, W0 + 1).map((e) => e.week)).toEqual([W0 + 5 * weekMs, W0]);

    const full = Array.from({ length: 52 }, (_, i) => entry(i, i));
    const next = recordWeeklyMetric(full, 99, W0 + 52 * weekMs);
    expect(next).toHaveLength(52);
    expect(next[0]).toEqual(full[1]);
    expect(next.at(-1)).toMatchObject({ week: W0 + 52 * weekMs, pct: 99 });
  });

  it('clears when nothing is held, skips an unknown percentage, records a known one', () => {
    const history = [entry(0, 1)];
    expect(updateMetricHistory(history, null, 3, W0 + 5)).toBe(history);
    expect(updateMetricHistory(history, Number.NaN, 3, W0 + 5)).toBe(history);
    expect(updateMetricHistory(history, 2, 3, W0 + 5)).toEqual([{ week: W0, pct: 2, t: W0 + 5 }]);
    expect(updateMetricHistory(history, 2, 0, W0 + 5)).toEqual([]);
    expect(stored()).toEqual([]);
    const empty: WeeklyMetricEntry[] = [];
    expect(updateMetricHistory(empty, null, 0, W0)).toBe(empty);
  });

  it('still gives the new history when storage refuses it', () => {
    storage.failWrites = true;
    expect(recordWeeklyMetric([], 4, W0)).toEqual([{ week: W0, pct: 4, t: W0 }]);
  });
});

describe('loading', () => {
  it.each([
    ['missing', null, []],
    ['empty', '', []],
    ['not JSON', '[', []],
    ['not an array', '{"week":1,"pct":2}', []],
    [
      'mixed',
      JSON.stringify([{ week: 1, pct: 2, t: 3 }, { week: '1', pct: 2 }, { week: 1, pct: null }, null, 5, { week: 4, pct: 0, extra: true }]),
      [
        { week: 1, pct: 2, t: 3 },
        { week: 4, pct: 0, extra: true },
      ],
    ],
  ])('%s storage gives the valid entries only', (_what, text, expected) => {
    if (text !== null) storage.setItem(metricHistoryStorageKey, text);
    expect(loadMetricHistory()).toEqual(expected);
  });
});

describe('mergeMetricHistory', () => {
  it('keeps one entry per week with the current one winning, sorted by week', () => {
    const current = [entry(3, 30), entry(1, 10)];
    const other = [entry(1, -1), entry(0, -0.5), entry(2, -2)];
    expect(mergeMetricHistory(current, other)).toEqual([entry(0, -0.5), entry(1, 10), entry(2, -2), entry(3, 30)]);
  });

  it('keeps the latest 52 weeks', () => {
    const other = Array.from({ length: 40 }, (_, i) => entry(i, i));
    const current = Array.from({ length: 40 }, (_, i) => entry(i + 20, -i));
    const merged = mergeMetricHistory(current, other);
    expect(merged).toHaveLength(52);
    expect(merged[0].week).toBe(W0 + 8 * weekMs);
    expect(merged.at(-1)).toEqual(entry(59, -39));
  });
});
