import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import {
  appendSpotSample,
  mergeSpotSamples,
  newSampleCount,
  readSpotSamples,
  spotSampleCap,
  withWholeRecord,
  type SpotSample,
} from './spot-samples';

const run = (n: number, from = 0): SpotSample[] => Array.from({ length: n }, (_, i) => ({ price: 1 + i, time: from + i }));

beforeEach(() => {
  vi.useFakeTimers({ toFake: ['Date'] });
  vi.setSystemTime(1_700_000_000_000);
});
afterEach(() => {
  vi.useRealTimers();
});

describe('appendSpotSample', () => {
  it('appends a sample taken now without changing the input', () => {
    const list = run(2);
    const next = appendSpotSample(list, 2345.6);
    expect(next).toEqual([...list, { price: 2345.6, time: 1_700_000_000_000 }]);
    expect(list).toHaveLength(2);
  });

  it('two appends within the same millisecond leave one sample with the second price', () => {
    const next = appendSpotSample(appendSpotSample([], 10), 11);
    expect(next).toEqual([{ price: 11, time: 1_700_000_000_000 }]);
  });

  it('appending to a full archive drops the oldest sample', () => {
    const full = run(spotSampleCap);
    const next = appendSpotSample(full, 5);
    expect(next).toHaveLength(spotSampleCap);
    expect(next[0]).toEqual(full[1]);
    expect(next.at(-1)).toEqual({ price: 5, time: 1_700_000_000_000 });
  });

  it.each([0, -1, Number.NaN])('a price of %s is not recorded', (price) => {
    expect(appendSpotSample(run(1), price)).toEqual(run(1));
  });
});

describe('readSpotSamples', () => {
  it('keeps well-formed samples in stored order, dropping times that are no date', () => {
    const stored = [
      { price: 2, time: 20 },
      { price: 1, time: 10 },
      { price: 0, time: 30 },
      { price: '3', time: 40 },
      { price: 3, time: 8.64e15 + 1 },
      { price: 3, time: -8.64e15 },
      { price: 4, time: null },
      null,
      [5, 50],
    ];
    expect(readSpotSamples(stored)).toEqual([
      { price: 2, time: 20 },
      { price: 1, time: 10 },
      { price: 3, time: -8.64e15 },
    ]);
    expect(readSpotSamples({ price: 1, time: 1 })).toEqual([]);
  });

  it('keeps the newest 100,000', () => {
    const read = readSpotSamples(run(spotSampleCap + 3));
    expect(read).toHaveLength(spotSampleCap);
    expect(read[0].time).toBe(3);
  });
});

describe('withWholeRecord', () => {
  // The whole record of 1,000 samples; the page began with its newest 10, read apart.
  const whole = run(1000);
  const handed = whole.slice(-10).map((s) => ({ ...s }));
  const now = 1_700_000_000_000;

  it.each<[string, () => readonly SpotSample[], readonly SpotSample[]]>([
    ['nothing changed: the whole record, the very list', () => handed, whole],
    ['already whole', () => whole, whole],
    ['two refreshes appended', () => appendSpotSample(appendSpotSample(handed, 5), 6), [...whole, { price: 6, time: now }]],
    [
      'an import joined by time, its duplicate losing to the record',
      () =>
        mergeSpotSamples(handed, [
          { price: 50, time: -1 },
          { price: 77, time: 999 },
        ]),
      [{ price: 50, time: -1 }, ...whole],
    ],
  ])('%s', (_case, current, expected) => {
    const held = current();
    const next = withWholeRecord(whole, handed, held);
    expect(next).toEqual(expected);
    if (held === handed || held === whole) expect(next).toBe(whole);
  });

  it('keeps the cap when samples were appended to a full record', () => {
    const full = run(spotSampleCap);
    const tail = full.slice(-10);
    const next = withWholeRecord(full, tail, appendSpotSample(tail, 5));
    expect(next).toHaveLength(spotSampleCap);
    expect(next.at(-1)).toEqual({ price: 5, time: now });
    expect(next[0]).toEqual(full[1]);
  });
});

describe('mergeSpotSamples', () => {
  it('sorts by time, keeps recorded prices, and a later imported duplicate replaces an earlier one', () => {
    const current = [
      { price: 100, time: 30 },
      { price: 101, time: 10 },
    ];
    const imported = [
      { price: 1, time: 20 },
      { price: 999, time: 30 },
      { price: 2, time: 20 },
      { price: 3, time: 5 },
    ];
    expect(mergeSpotSamples(current, imported)).toEqual([
      { price: 3, time: 5 },
      { price: 101, time: 10 },
      { price: 2, time: 20 },
      { price: 100, time: 30 },
    ]);
    expect(newSampleCount(current, imported)).toBe(2);
  });

  it('re-importing the record adds nothing', () => {
    const current = run(50);
    expect(mergeSpotSamples(current, current)).toEqual(current);
    expect(newSampleCount(current, [...current].reverse())).toBe(0);
  });

  it('counts only what survives the cap as new', () => {
    const current = run(spotSampleCap, 1_000_000);
    const olderImport = run(500, 0);
    const newerImport = run(500, 2_000_000);
    expect(mergeSpotSamples(current, olderImport)).toEqual(current);
    expect(newSampleCount(current, olderImport)).toBe(0);
    expect(newSampleCount(current, [...olderImport, ...newerImport])).toBe(500);
  }, 30_000);
});
