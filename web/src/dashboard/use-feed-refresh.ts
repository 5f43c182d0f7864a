// The dashboard's live prices: the five feeds refreshed together at start,
// every five minutes and on demand, each outcome folded into a status that
// keeps the last good value, and every spot price added to the record.

import { useCallback, useEffect, useReducer, useRef, useState } from 'react';
import { fetchFxWithFallback, fetchLongTermWithFallback, fetchSpotWithFallback, layAiRatesOver } from '../ai/feed-fallbacks';
import { loadAiSettings, type AiSettings } from '../ai/ai-settings';
import { loadCurrencySettings, saveCurrencySettings, type CurrencySettings } from '../feeds/currencies';
import type { SpotSymbol } from '../feeds/feed-requests';
import { loadFeedSettings, saveFeedSettings } from '../feeds/feed-settings';
import type { FeedChoice, FeedSettings, FeedSlot, FxRates, SpotQuote } from '../feeds/feed-types';
import {
  cachedLongTermHistory,
  clearLongTermFailures,
  type HistoryPoint,
  type LongTermSlot,
} from '../history/long-term';
import { loadSpotSamples, saveSpotSamples } from '../history/spot-archive';
import { appendSpotSample, mergeSpotSamples, type SpotSample } from '../history/spot-samples';
import { fxCodesFor, mergeFeedResult, refreshPeriodMs, type FeedStatus, type FeedStatuses } from './feed-status';

/** The feed calls of one refresh; tests hand in their own. */
export interface FeedCalls {
  spot(symbol: SpotSymbol, choice: FeedChoice, ai: AiSettings): Promise<SpotQuote>;
  fx(choice: FeedChoice, codes: readonly string[], ai: AiSettings, appCode: string): Promise<FxRates>;
  longTerm(slot: LongTermSlot, choice: FeedChoice, ai: AiSettings): Promise<HistoryPoint[] | null>;
}

export const defaultFeedCalls: FeedCalls = {
  spot: fetchSpotWithFallback,
  fx: fetchFxWithFallback,
  longTerm: fetchLongTermWithFallback,
};

export interface SpotHistory {
  gold: SpotSample[];
  silver: SpotSample[];
}

interface Outcomes {
  gold: PromiseSettledResult<SpotQuote>;
  silver: PromiseSettledResult<SpotQuote>;
  fx: PromiseSettledResult<FxRates>;
  goldLt: PromiseSettledResult<HistoryPoint[] | null>;
  silverLt: PromiseSettledResult<HistoryPoint[] | null>;
}

interface RefreshState {
  statuses: FeedStatuses;
  /** Per slot, the number of the refresh whose outcome it shows. */
  shownRefresh: Record<FeedSlot, number>;
  spotHistory: SpotHistory;
  lastRefreshAt: number | null;
  refreshing: boolean;
}

type RefreshAction =
  | { type: 'started' }
  | { type: 'finished'; refresh: number; outcomes: Outcomes; at: number }
  | { type: 'imported'; gold: readonly SpotSample[]; silver: readonly SpotSample[] };

function initialState(feeds: FeedSettings): RefreshState {
  const empty = { data: null, error: null };
  return {
    statuses: {
      gold: empty,
      silver: empty,
      fx: empty,
      goldLt: { data: cachedLongTermHistory('goldLt', feeds.goldLt), error: null },
      silverLt: { data: cachedLongTermHistory('silverLt', feeds.silverLt), error: null },
    },
    shownRefresh: { gold: 0, silver: 0, fx: 0, goldLt: 0, silverLt: 0 },
    spotHistory: { gold: loadSpotSamples('gold'), silver: loadSpotSamples('silver') },
    lastRefreshAt: null,
    refreshing: false,
  };
}

// An outcome is merged only when no newer refresh has already shown its own
// for that slot, so a slow older refresh never overwrites fresher statuses
// (nor records its older spot price after a newer one).
function finish(state: RefreshState, refresh: number, outcomes: Outcomes, at: number): RefreshState {
  const statuses = { ...state.statuses };
  const shownRefresh = { ...state.shownRefresh };
  const spotHistory = { ...state.spotHistory };
  const current = (slot: FeedSlot) => state.shownRefresh[slot] <= refresh;
  const take = <S extends FeedSlot>(slot: S, status: FeedStatuses[S]) => {
    statuses[slot] = status;
    shownRefresh[slot] = refresh;
  };
  for (const metal of ['gold', 'silver'] as const) {
    if (!current(metal)) continue;
    const outcome = outcomes[metal];
    take(metal, mergeFeedResult(outcome, state.statuses[metal]));
    if (outcome.status === 'fulfilled') spotHistory[metal] = appendSpotSample(spotHistory[metal], outcome.value.usdPerOz);
  }
  if (current('fx')) {
    const previous: FeedStatus<FxRates> = state.statuses.fx;
    const outcome = outcomes.fx;
    const laid: PromiseSettledResult<FxRates> =
      outcome.status === 'fulfilled' ? { status: 'fulfilled', value: layAiRatesOver(outcome.value, previous.data) } : outcome;
    take('fx', mergeFeedResult(laid, previous));
  }
  for (const slot of ['goldLt', 'silverLt'] as const) {
    if (current(slot)) take(slot, mergeFeedResult(outcomes[slot], state.statuses[slot]));
  }
  return { statuses, shownRefresh, spotHistory, lastRefreshAt: at, refreshing: false };
}

function reduce(state: RefreshState, action: RefreshAction): RefreshState {
  switch (action.type) {
    case 'started':
      return state.refreshing ? state : { ...state, refreshing: true };
    case 'finished':
      return finish(state, action.refresh, action.outcomes, action.at);
    case 'imported':
      return {
        ...state,
        spotHistory: {
          gold: mergeSpotSamples(state.spotHistory.gold, action.gold),
          silver: mergeSpotSamples(state.spotHistory.silver, action.silver),
        },
      };
  }
}

export interface FeedRefresh {
  statuses: FeedStatuses;
  /** Epoch ms of the last completed refresh, null before the first. */
  lastRefreshAt: number | null;
  /** The same time, 0 before the first refresh: what other panels reload on. */
  refreshTick: number;
  refreshing: boolean;
  feedSettings: FeedSettings;
  currencySettings: CurrencySettings;
  spotHistory: SpotHistory;
  /** One refresh with the given settings, else the current ones; resolves once applied. */
  refreshFeeds(feeds?: FeedSettings, currency?: CurrencySettings): Promise<void>;
  onFeedSettingsChange(next: FeedSettings): void;
  onCurrencyChange(next: CurrencySettings): void;
  onSpotImport(imported: { gold: readonly SpotSample[]; silver: readonly SpotSample[] }): void;
}

export function useFeedRefresh(calls: FeedCalls = defaultFeedCalls): FeedRefresh {
  const [feedSettings, setFeedSettings] = useState(loadFeedSettings);
  const [currencySettings, setCurrencySettings] = useState(loadCurrencySettings);
  const [state, dispatch] = useReducer(reduce, feedSettings, initialState);
  const current = useRef({ feedSettings, currencySettings, calls });
  current.current.calls = calls;
  const refreshCount = useRef(0);

  const refreshFeeds = useCallback(async (feeds?: FeedSettings, currency?: CurrencySettings) => {
    const f = feeds ?? current.current.feedSettings;
    const c = currency ?? current.current.currencySettings;
    const ai = loadAiSettings();
    const { spot, fx, longTerm } = current.current.calls;
    const refresh = ++refreshCount.current;
    dispatch({ type: 'started' });
    const [gold, silver, rates, goldLt, silverLt] = await Promise.allSettled([
      spot('XAU', f.gold, ai),
      spot('XAG', f.silver, ai),
      fx(f.fx, fxCodesFor(c), ai, c.app),
      longTerm('goldLt', f.goldLt, ai),
      longTerm('silverLt', f.silverLt, ai),
    ]);
    dispatch({ type: 'finished', refresh, outcomes: { gold, silver, fx: rates, goldLt, silverLt }, at: Date.now() });
  }, []);

  useEffect(() => {
    void refreshFeeds();
    const timer = setInterval(() => void refreshFeeds(), refreshPeriodMs);
    return () => clearInterval(timer);
  }, [refreshFeeds]);

  useEffect(() => saveSpotSamples('gold', state.spotHistory.gold), [state.spotHistory.gold]);
  useEffect(() => saveSpotSamples('silver', state.spotHistory.silver), [state.spotHistory.silver]);

  const onFeedSettingsChange = useCallback(
    (next: FeedSettings) => {
      setFeedSettings(next);
      current.current.feedSettings = next;
      saveFeedSettings(next);
      clearLongTermFailures();
      void refreshFeeds(next);
    },
    [refreshFeeds],
  );

  const onCurrencyChange = useCallback(
    (next: CurrencySettings) => {
      setCurrencySettings(next);
      current.current.currencySettings = next;
      saveCurrencySettings(next);
      void refreshFeeds(undefined, next);
    },
    [refreshFeeds],
  );

  const onSpotImport = useCallback((imported: { gold: readonly SpotSample[]; silver: readonly SpotSample[] }) => {
    dispatch({ type: 'imported', gold: imported.gold, silver: imported.silver });
  }, []);

  return {
    statuses: state.statuses,
    lastRefreshAt: state.lastRefreshAt,
    refreshTick: state.lastRefreshAt ?? 0,
    refreshing: state.refreshing,
    feedSettings,
    currencySettings,
    spotHistory: state.spotHistory,
    refreshFeeds,
    onFeedSettingsChange,
    onCurrencyChange,
    onSpotImport,
  };
}
