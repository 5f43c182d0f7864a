// Loading the Global Markets series: each from the user's long-term metal feed
// when it serves one, else from the chart service at its longest range; the
// two series derived from gold; and the load run that reloads all eleven.

import { feedFetchJson } from '../native/feed-fetch';
import { loadFeedSettings } from '../domain/feed-settings';
import { frankfurterHost } from '../native/hosts';
import { type HistoryPoint, type LongTermSlot, loadLongTermHistory } from '../domain/long-term';
import { fetchSymbolHistory } from '../domain/symbol-history';
import { usableNumber } from '../shared/numbers';
import { isRecord } from '../shared/storage';
import { failureMessage } from '../shared/failure-text';
import { isUsableTime } from '../shared/times';
import {
  type DerivedId,
  type MarketSeries,
  marketSeriesTable,
  type SeriesSource,
  type SeriesState,
  type SeriesStates,
} from './market-series';

export interface LoadedSeries {
  history: HistoryPoint[];
  source: SeriesSource;
}

/** Pounds per US dollar by UTC date ("YYYY-MM-DD"); every value finite and above 0. */
export type GbpPerUsdMap = ReadonlyMap<string, number>;

const dayMs = 86_400_000;

// A price of 0 or less would turn into Infinity when inverted and into a
// nonsense base when rebased, so no series keeps one, whatever its source.
// A custom feed may list its months newest first; the chart reads them in time order.
function positivePoints(points: readonly HistoryPoint[]): HistoryPoint[] {
  return points.filter((p) => isUsableTime(p.t) && usableNumber(p.price) !== null).sort((a, b) => a.t - b.t);
}

async function loadStoredOrCharted(slot: LongTermSlot | undefined, symbol: string): Promise<LoadedSeries> {
  if (slot !== undefined) {
    const choice = loadFeedSettings()[slot];
    if (choice.provider !== 'off') {
      try {
        const points = await loadLongTermHistory(slot, choice);
        const usable = points ? positivePoints(points) : [];
        if (usable.length >= 2) return { history: usable, source: 'gold-api' };
      } catch {
        // the chart service stands in, without a word
      }
    }
  }
  const { history } = await fetchSymbolHistory(symbol, 'all');
  return { history: positivePoints(history), source: 'yahoo' };
}

/** The gold series as both derived series read it. */
export function loadGoldHistory(): Promise<LoadedSeries> {
  return loadStoredOrCharted('goldLt', 'GC=F');
}

export function loadSeries(series: MarketSeries): Promise<LoadedSeries> {
  if (series.derived) return derivedSeries(series.derived).then((history) => ({ history, source: 'derived' }));
  return loadStoredOrCharted(series.ltRoute, series.symbol);
}

// Only a date the lookups below can ask for: its own text written back.
function isRateDate(text: string): boolean {
  if (!/^\d{4}-\d{2}-\d{2}$/.test(text)) return false;
  const t = Date.parse(`${text}T00:00:00Z`);
  return isUsableTime(t) && new Date(t).toISOString().slice(0, 10) === text;
}

/** The reply of the exchange-rate service's daily series, read into a map. */
export function parseGbpPerUsd(reply: unknown): Map<string, number> {
  const map = new Map<string, number>();
  const rates = isRecord(reply) && isRecord(reply.rates) ? reply.rates : {};
  for (const [date, entry] of Object.entries(rates)) {
    const gbp = isRecord(entry) ? usableNumber(entry.GBP) : null;
    if (gbp !== null && isRateDate(date)) map.set(date, gbp);
  }
  return map;
}

export const gbpPerUsdUrl = `https://${frankfurterHost}/v1/1999-01-04..?base=USD&symbols=GBP`;

/** How long a fetched map serves before the next load asks again. */
export const gbpPerUsdFreshMs = dayMs;

/**
 * The daily GBP-per-USD series, fetched once and then served from memory for
 * a day, so a window left open for days still gains the newest pound points.
 * When a renewal fails the older map goes on serving; a first fetch that
 * fails remembers nothing, and the next load asks again.
 */
export class GbpPerUsdCache {
  private held: { map: GbpPerUsdMap; at: number } | null = null;

  async get(): Promise<GbpPerUsdMap> {
    const now = Date.now();
    const held = this.held;
    if (held && now - held.at >= 0 && now - held.at < gbpPerUsdFreshMs) return held.map;
    try {
      const map = parseGbpPerUsd(await feedFetchJson(gbpPerUsdUrl));
      this.held = { map, at: now };
      return map;
    } catch (error) {
      if (held) return held.map;
      throw error;
    }
  }
}

const pageGbpPerUsd = new GbpPerUsdCache();

export function gbpPerUsdSeries(): Promise<GbpPerUsdMap> {
  return pageGbpPerUsd.get();
}

/** The rate of the time's UTC date, else of the nearest of the 7 days before it. */
export function gbpPerUsdOn(time: number, map: GbpPerUsdMap): number | null {
  for (let back = 0; back <= 7; back++) {
    const at = time - back * dayMs;
    if (!isUsableTime(at)) return null;
    const rate = map.get(new Date(at).toISOString().slice(0, 10));
    if (rate !== undefined) return rate;
  }
  return null;
}

/** The dollar or the pound measured in gold: ounces of gold that one unit buys. */
export async function derivedSeries(id: DerivedId, gbp: () => Promise<GbpPerUsdMap> = gbpPerUsdSeries): Promise<HistoryPoint[]> {
  const gold = positivePoints((await loadGoldHistory()).history);
  if (id === 'usd-vs-gold') return gold.map((p) => ({ t: p.t, price: 1 / p.price }));
  const map = await gbp();
  const points: HistoryPoint[] = [];
  for (const p of gold) {
    const rate = gbpPerUsdOn(p.t, map);
    if (rate === null) continue;
    const poundsPerOz = p.price * rate;
    if (poundsPerOz > 0 && Number.isFinite(poundsPerOz)) points.push({ t: p.t, price: 1 / poundsPerOz });
  }
  return points;
}

/**
 * Loads all eleven series together and builds the states that replace
 * `before` whole: a failed series keeps its line from `before` and carries
 * the failure's text.
 */
export async function loadAllSeries(
  before: SeriesStates,
  load: (series: MarketSeries) => Promise<LoadedSeries> = loadSeries,
): Promise<Record<string, SeriesState>> {
  const settled = await Promise.allSettled(marketSeriesTable.map((series) => load(series)));
  const states: Record<string, SeriesState> = {};
  marketSeriesTable.forEach((series, i) => {
    const outcome = settled[i];
    if (outcome.status === 'fulfilled') {
      states[series.key] = { history: outcome.value.history, source: outcome.value.source, error: null };
    } else {
      const older = before[series.key];
      states[series.key] = { history: older?.history ?? null, source: older?.source ?? null, error: failureMessage(outcome.reason) };
    }
  });
  return states;
}

export interface SeriesRunner {
  /** Starts a run from `before`; the runs before it can no longer apply their results. */
  start(before: SeriesStates): void;
  /** Nothing started so far may apply its results any more. */
  dispose(): void;
}

/**
 * Runs overlap when a refresh arrives before the last run has ended: only the
 * newest one hands over its states and clears the loading flag, whatever
 * order they end in.
 */
export function createSeriesRunner(
  onStates: (states: Record<string, SeriesState>) => void,
  onLoading: (loading: boolean) => void,
  load: (series: MarketSeries) => Promise<LoadedSeries> = loadSeries,
): SeriesRunner {
  let newest = 0;
  let disposed = false;
  return {
    start(before) {
      if (disposed) return;
      const run = ++newest;
      onLoading(true);
      void loadAllSeries(before, load).then((states) => {
        if (disposed || run !== newest) return;
        onStates(states);
        onLoading(false);
      });
    },
    dispose() {
      disposed = true;
    },
  };
}
