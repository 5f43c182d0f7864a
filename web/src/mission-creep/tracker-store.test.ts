import { afterEach, beforeEach, describe, expect, it } from 'vitest';
import { vi } from 'vitest';
import { hostileTimeList, usableTimesMs } from '../testing/hostile-times';
import { useMemoryStorage, type MemoryStorage } from '../testing/memory-storage';
import { subscribeRecordNotKept } from '../shared/storage';
import {
  boundTrackerCache,
  cachedTrackerState,
  loadTrackerCache,
  loadTrackers,
  loadTrackerSource,
  newTrackerId,
  pruneTrackerCache,
  putTrackerCacheEntry,
  saveTrackers,
  type Tracker,
  type TrackerCacheEntry,
} from './tracker-store';

let storage: MemoryStorage;

beforeEach(() => {
  storage = useMemoryStorage();
});

afterEach(() => {
  vi.unstubAllGlobals();
});

const tracker = (id: string, range = '1y'): Tracker => ({ id, symbol: id.toUpperCase(), name: id, currency: 'USD', range });

const entry = (updatedAt: number, points = 2): TrackerCacheEntry => ({
  quote: { price: 11, previousClose: 10, changeAbs: 1, changePct: 10 },
  history: Array.from({ length: points }, (_, i) => ({ t: i * 1000, price: 10 + i })),
  currency: 'USD',
  updatedAt,
});

describe('newTrackerId', () => {
  it.each([
    [0, 0, 't00'],
    [1_700_000_000_000, 0.5, 'tloyw3v28apsw'],
    [35, 0.9999999, 'tzlflr'],
  ])('at %s with %s reads %s', (now, random, id) => {
    expect(newTrackerId(now, random)).toBe(id);
  });
});

describe('stored readings', () => {
  it.each([
    ['nothing stored', null, []],
    ['not JSON', '[{', []],
    ['not a list', '{"id":"t1"}', []],
    [
      'a list with entries of the wrong shape',
      JSON.stringify([
        tracker('a'),
        null,
        { ...tracker('b'), range: 5 },
        { id: 'c', symbol: 'C', name: 'C', currency: 'USD' },
        tracker('d', '3y'),
      ]),
      [tracker('a'), tracker('d', '3y')],
    ],
    ['extra fields dropped', JSON.stringify([{ ...tracker('a'), extra: 1 }]), [tracker('a')]],
  ])('trackers: %s', (_name, stored, expected) => {
    if (stored !== null) storage.setItem('merovale-mc-trackers-v1', stored);
    expect(loadTrackers()).toEqual(expected);
  });

  it.each([
    ['nothing stored', null, { provider: 'yahoo', customUrl: '' }],
    ['a list', '[]', { provider: 'yahoo', customUrl: '' }],
    [
      'custom with a template',
      '{"provider":"custom","customUrl":" https://x/{symbol} "}',
      { provider: 'custom', customUrl: ' https://x/{symbol} ' },
    ],
    ['an unknown provider and a numeric URL', '{"provider":"google","customUrl":7}', { provider: 'yahoo', customUrl: '' }],
    ['yahoo keeps the template', '{"provider":"yahoo","customUrl":"https://x"}', { provider: 'yahoo', customUrl: 'https://x' }],
  ])('source: %s', (_name, stored, expected) => {
    if (stored !== null) storage.setItem('merovale-mc-provider-v1', stored);
    expect(loadTrackerSource()).toEqual(expected);
  });

  it('a tracker list that cannot be written tells the record-not-kept subscribers', () => {
    const told: string[] = [];
    const stop = subscribeRecordNotKept((key) => told.push(key));
    storage.failWrites = true;
    expect(saveTrackers([tracker('a')])).toBe(false);
    stop();
    expect(told).toEqual(['merovale-mc-trackers-v1']);
  });
});

describe('the cache', () => {
  it('keeps only the entries of current trackers, the current range first, then the newest', () => {
    const cache = {
      'a::1y': entry(1),
      'a::5y': entry(5),
      'a::6m': entry(3, 1),
      'gone::1y': entry(9),
      'b::1y': entry(2),
      junk: entry(10),
    };
    const size = (keys: string[]) => JSON.stringify(Object.fromEntries(keys.map((k) => [k, cache[k as keyof typeof cache]]))).length;
    const trackers = [tracker('a'), tracker('b')];
    expect(Object.keys(boundTrackerCache(cache, trackers))).toEqual(['b::1y', 'a::1y', 'a::5y', 'a::6m']);
    const three = size(['a::1y', 'b::1y', 'a::5y']);
    expect(Object.keys(boundTrackerCache(cache, trackers, three))).toEqual(['b::1y', 'a::1y', 'a::5y']);
    expect(JSON.stringify(boundTrackerCache(cache, trackers, three))).toHaveLength(three);
    expect(Object.keys(boundTrackerCache(cache, trackers, three - 1))).toEqual(['b::1y', 'a::1y', 'a::6m']);
  });

  it('an entry larger than the whole cap is left out, not cut', () => {
    expect(boundTrackerCache({ 'a::1y': entry(1, 20_000) }, [tracker('a')])).toEqual({});
  });

  it('writes bound the cache to the stored list; removal prunes the entries', () => {
    saveTrackers([tracker('a'), tracker('b')]);
    storage.setItem('merovale-mc-cache-v1', JSON.stringify({ 'old::1y': entry(1) }));
    putTrackerCacheEntry('a', '1y', entry(2));
    putTrackerCacheEntry('b', '5y', entry(3));
    expect(Object.keys(loadTrackerCache())).toEqual(['a::1y', 'b::5y']);
    saveTrackers([tracker('b')]);
    pruneTrackerCache();
    expect(Object.keys(loadTrackerCache())).toEqual(['b::5y']);
  });

  it('stays within its cap with many trackers at long ranges', () => {
    const trackers = Array.from({ length: 40 }, (_, i) => tracker(`t${i}`, 'all'));
    saveTrackers(trackers);
    for (const t of trackers) putTrackerCacheEntry(t.id, 'all', entry(1, 600));
    const stored = storage.getItem('merovale-mc-cache-v1') ?? '';
    expect(stored.length).toBeLessThanOrEqual(250_000);
    expect(Object.keys(JSON.parse(stored) as object).length).toBeGreaterThan(0);
  });

  it('a write that fails is dropped quietly and tells no one', () => {
    saveTrackers([tracker('a')]);
    const told: string[] = [];
    const stop = subscribeRecordNotKept((key) => told.push(key));
    storage.failWrites = true;
    expect(() => putTrackerCacheEntry('a', '1y', entry(1))).not.toThrow();
    stop();
    expect(told).toEqual([]);
  });

  it.each([
    ['no entry', {}, null],
    ['an entry at another range', { 'a::5y': entry(5) }, null],
    ['the entry', { 'a::1y': entry(7) }, { quote: entry(7).quote, history: entry(7).history, error: null, updatedAt: 7 }],
    [
      'an entry edited by hand',
      {
        'a::1y': {
          quote: { price: '1', previousClose: 0 },
          history: [{ t: 1, price: 2 }, { t: 2, price: -1 }, { t: '3', price: 4 }, 5],
          updatedAt: 'x',
        },
      },
      { quote: null, history: [{ t: 1, price: 2 }], error: null, updatedAt: 0 },
    ],
    [
      'times that no date can hold',
      { 'a::1y': { quote: null, history: hostileTimeList().map((t) => ({ t, price: 1 })), updatedAt: 3 } },
      { quote: null, history: usableTimesMs.map((t) => ({ t, price: 1 })), error: null, updatedAt: 3 },
    ],
    ['a history that is not a list', { 'a::1y': { quote: null, history: {} } }, { quote: null, history: null, error: null, updatedAt: 0 }],
    ['not an entry', { 'a::1y': 'text' }, null],
  ])('cachedTrackerState: %s', (_name, cache, expected) => {
    storage.setItem('merovale-mc-cache-v1', JSON.stringify(cache));
    expect(cachedTrackerState('a', '1y')).toEqual(expected);
  });
});
