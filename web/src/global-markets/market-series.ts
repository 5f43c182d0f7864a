// The eleven Global Markets series and the panel's four stored settings.

import type { HistoryPoint, LongTermSlot } from '../domain/long-term';
import { readStored, readStoredJson, writeStored, writeStoredJson } from '../shared/storage';

export type DerivedId = 'usd-vs-gold' | 'gbp-vs-gold';

export interface MarketSeries {
  key: string;
  /** Chart-service symbol; empty for a derived series. */
  symbol: string;
  label: string;
  colour: string;
  note?: string;
  /** The long-term feed slot that may supply the series. */
  ltRoute?: LongTermSlot;
  derived?: DerivedId;
  hiddenByDefault?: boolean;
}

/** In legend order, which is also drawing order. */
export const marketSeriesTable: readonly MarketSeries[] = [
  { key: 'us', symbol: '^GSPC', label: 'S&P 500', colour: '#6ea8fe' },
  { key: 'nasdaq', symbol: '^IXIC', label: 'NASDAQ', colour: '#22d3ee' },
  { key: 'eu', symbol: '^STOXX', label: 'STOXX 600', colour: '#f0883e' },
  { key: 'uk', symbol: '^FTAS', label: 'FTSE All-Share', colour: '#b48ead' },
  { key: 'ftse100', symbol: '^FTSE', label: 'FTSE 100', colour: '#f472b6' },
  { key: 'world', symbol: 'URTH', label: 'MSCI World', colour: '#fbbf24', note: 'MSCI World (URTH proxy) — data only from ~2012' },
  { key: 'gold', symbol: 'GC=F', label: 'Gold', colour: '#e0b862', ltRoute: 'goldLt' },
  { key: 'silver', symbol: 'SI=F', label: 'Silver', colour: '#c8c8ce', ltRoute: 'silverLt' },
  {
    key: 'usd',
    symbol: '',
    label: 'USD (vs gold)',
    colour: '#a78bfa',
    derived: 'usd-vs-gold',
    hiddenByDefault: true,
    note: 'Purchasing power of USD measured in gold — falls as gold rises',
  },
  {
    key: 'gbp',
    symbol: '',
    label: 'GBP (vs gold)',
    colour: '#14b8a6',
    derived: 'gbp-vs-gold',
    hiddenByDefault: true,
    note: 'Purchasing power of GBP measured in gold — falls as gold rises. FX data from 1999.',
  },
  {
    key: 'bond',
    symbol: '^TYX',
    label: '30Y US Bond',
    colour: '#86efac',
    hiddenByDefault: true,
    note: 'US 30Y Treasury yield (Yahoo ^TYX, from 1993). Toggle ♭/♯ to flip between yield view and reciprocal-price view.',
  },
];

export type SeriesSource = 'gold-api' | 'yahoo' | 'derived';

export interface SeriesState {
  history: HistoryPoint[] | null;
  source: SeriesSource | null;
  error: string | null;
}

/** Series key to its state; empty until the first load run completes. */
export type SeriesStates = Readonly<Record<string, SeriesState>>;

export type MarketsRangeKey = '6m' | '1y' | '5y' | '10y' | '20y' | '40y' | '55y' | 'all';
export type MarketsScale = 'linear' | 'log';
export type BondView = 'yield' | 'price';

export const marketsRangeKeys: readonly MarketsRangeKey[] = ['6m', '1y', '5y', '10y', '20y', '40y', '55y', 'all'];

export const marketsRangeStorageKey = 'merovale-gm-range-v1';
export const marketsScaleStorageKey = 'merovale-gm-scale-v1';
export const bondViewStorageKey = 'merovale-gm-bond-view-v1';
export const hiddenSeriesStorageKey = 'merovale-gm-hidden-v1';

export function isMarketsRangeKey(value: unknown): value is MarketsRangeKey {
  return typeof value === 'string' && (marketsRangeKeys as readonly string[]).includes(value);
}

export function loadMarketsRange(): MarketsRangeKey {
  const stored = readStored(marketsRangeStorageKey);
  return isMarketsRangeKey(stored) ? stored : '5y';
}

export function saveMarketsRange(range: MarketsRangeKey): void {
  writeStored(marketsRangeStorageKey, range);
}

export function loadMarketsScale(): MarketsScale {
  return readStored(marketsScaleStorageKey) === 'log' ? 'log' : 'linear';
}

export function saveMarketsScale(scale: MarketsScale): void {
  writeStored(marketsScaleStorageKey, scale);
}

export function loadBondView(): BondView {
  return readStored(bondViewStorageKey) === 'price' ? 'price' : 'yield';
}

export function saveBondView(view: BondView): void {
  writeStored(bondViewStorageKey, view);
}

export function defaultHiddenSeries(): Set<string> {
  return new Set(marketSeriesTable.filter((s) => s.hiddenByDefault).map((s) => s.key));
}

/**
 * The stored list as a set of its text entries; keys of no series are kept
 * (they do nothing). Anything but a list gives the series hidden by default.
 */
export function loadHiddenSeries(): Set<string> {
  const stored = readStoredJson(hiddenSeriesStorageKey);
  if (!Array.isArray(stored)) return defaultHiddenSeries();
  return new Set(stored.filter((entry): entry is string => typeof entry === 'string'));
}

export function saveHiddenSeries(hidden: ReadonlySet<string>): void {
  writeStoredJson(hiddenSeriesStorageKey, [...hidden]);
}
