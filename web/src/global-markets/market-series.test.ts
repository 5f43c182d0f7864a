import { beforeEach, describe, expect, it } from 'vitest';
import { useMemoryStorage, type MemoryStorage } from '../testing/memory-storage';
import {
  loadBondView,
  loadHiddenSeries,
  loadMarketsRange,
  loadMarketsScale,
  marketSeriesTable,
  saveHiddenSeries,
  saveMarketsRange,
} from './market-series';

let storage: MemoryStorage;

beforeEach(() => {
  storage = useMemoryStorage();
});

const stored = (key: string, value: string | null) => {
  if (value !== null) storage.setItem(key, value);
};

describe('the stored settings', () => {
  it.each([
    [null, '5y'],
    ['all', 'all'],
    ['55y', '55y'],
    ['6m', '6m'],
    ['24h', '5y'],
    ['"all"', '5y'],
    ['ALL', '5y'],
    ['', '5y'],
  ])('range %j reads %s', (value, range) => {
    stored('merovale-gm-range-v1', value);
    expect(loadMarketsRange()).toBe(range);
  });

  it.each([
    [null, 'linear', 'yield'],
    ['log', 'log', 'yield'],
    ['price', 'linear', 'price'],
    ['Log', 'linear', 'yield'],
    ['"price"', 'linear', 'yield'],
  ])('scale and bond view %j read %s and %s', (value, scale, view) => {
    stored('merovale-gm-scale-v1', value === 'price' ? null : value);
    stored('merovale-gm-bond-view-v1', value === 'log' ? null : value);
    expect([loadMarketsScale(), loadBondView()]).toEqual([scale, view]);
  });

  it.each([
    [null, ['usd', 'gbp', 'bond']],
    ['', ['usd', 'gbp', 'bond']],
    ['{broken', ['usd', 'gbp', 'bond']],
    ['{"us":true}', ['usd', 'gbp', 'bond']],
    ['"us"', ['usd', 'gbp', 'bond']],
    ['[]', []],
    ['["us", 3, null, "nosuch", "us"]', ['us', 'nosuch']],
  ])('hidden list %j reads %j', (value, keys) => {
    stored('merovale-gm-hidden-v1', value);
    expect([...loadHiddenSeries()]).toEqual(keys);
  });

  it('the hidden set is written whole in its order, and a range as plain text', () => {
    saveHiddenSeries(new Set(['bond', 'us']));
    saveMarketsRange('all');
    expect(storage.getItem('merovale-gm-hidden-v1')).toBe('["bond","us"]');
    expect(storage.getItem('merovale-gm-range-v1')).toBe('all');
  });

  it('a write that fails is ignored', () => {
    storage.failWrites = true;
    expect(() => saveHiddenSeries(new Set())).not.toThrow();
    expect(() => saveMarketsRange('1y')).not.toThrow();
  });
});

it('the series table: eleven keys in legend order, derived series without symbols', () => {
  expect(marketSeriesTable.map((s) => [s.key, s.symbol, s.derived ?? s.ltRoute ?? '', s.hiddenByDefault === true])).toEqual([
    ['us', '^GSPC', '', false],
    ['nasdaq', '^IXIC', '', false],
    ['eu', '^STOXX', '', false],
    ['uk', '^FTAS', '', false],
    ['ftse100', '^FTSE', '', false],
    ['world', 'URTH', '', false],
    ['gold', 'GC=F', 'goldLt', false],
    ['silver', 'SI=F', 'silverLt', false],
    ['usd', '', 'usd-vs-gold', true],
    ['gbp', '', 'gbp-vs-gold', true],
    ['bond', '^TYX', '', true],
  ]);
});
