// The dashboard's live prices: the five feeds refreshed together at start,
// every five minutes and on demand, each outcome folded into a status that
// keeps the last good value, and every spot price added to the record.

import { useCallback, useEffect, useLayoutEffect, useReducer, useRef, useState } from 'react';
import { fetchFxWithFallback, fetchLongTermWithFallback, fetchSpotWithFallback, type AiReference } from './feed-fallbacks';
import { loadAiSettings, type AiSettings } from '../domain/ai-settings';
import { clearLongTermFailures, type HistoryPoint, type LongTermSlot } from '../domain/long-term';
import { loadSpotSamples, preloadSpotArchives, saveSpotSamples, spotArchivePartial } from '../domain/spot-archive';
import { afterFirstPaint, whenFirstPainted } from '../shared/first-paint';
import { newestFeedSample, type SpotSample } from '../domain/spot-samples';
import { loadCurrencySettings, saveCurrencySettings, type CurrencySettings } from '../domain/currencies';
import { initialRefreshState, reduceRefresh, type SpotHistory } from './feed-refresh-state';
import type { SpotSymbol } from './feed-requests';
import { loadFeedSettings, saveFeedSettings } from '../domain/feed-settings';
import { fxCodesFor, refreshPeriodMs, type FeedStatuses } from './feed-status';
import type { FeedChoice, FeedSettings, FxRates, SpotQuote } from '../domain/feed-types';

/** The feed calls of one refresh; tests hand in their own. */
export interface FeedCalls {
  /** `lastFeedPrice`: the metal's newest recorded price from the feed itself, which an AI reading must stay near. */
  spot: (symbol: SpotSymbol, choice: FeedChoice, ai: AiSettings, lastFeedPrice: AiReference | null) => Promise<SpotQuote>;
  /** `lastRate`: the newest rate of the app currency from the feed itself, likewise. */
  fx: (choice: FeedChoice, codes: readonly string[], ai: AiSettings, appCode: string, lastRate: AiReference | null) => Promise<FxRates>;
  longTerm: (slot: LongTermSlot, choice: FeedChoice, ai: AiSettings) => Promise<HistoryPoint[] | null>;
}

export const defaultFeedCalls: FeedCalls = {
  spot: fetchSpotWithFallback,
  fx: fetchFxWithFallback,
  longTerm: fetchLongTermWithFallback,
};

function lastFeedPriceOf(samples: readonly SpotSample[]): AiReference | null {
  const last = newestFeedSample(samples);
  return last ? { value: last.price, at: last.time } : null;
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
  /** False while the first frame's newest samples stand in for the record, until the whole of it is read. */
  spotHistoryWhole: boolean;
  /** One refresh with the given settings, else the current ones; resolves once applied. */
  refreshFeeds(feeds?: FeedSettings, currency?: CurrencySettings): Promise<void>;
  onFeedSettingsChange(next: FeedSettings): void;
  onCurrencyChange(next: CurrencySettings): void;
  onSpotImport(imported: { gold: readonly SpotSample[]; silver: readonly SpotSample[] }): void;
}

export function useFeedRefresh(calls: FeedCalls = defaultFeedCalls): FeedRefresh {
  const [feedSettings, setFeedSettings] = useState(loadFeedSettings);
  const [currencySettings, setCurrencySettings] = useState(loadCurrencySettings);
  const [state, dispatch] = useReducer(reduceRefresh, feedSettings, initialRefreshState);
  const latest = useRef(state);
  const current = useRef({ feedSettings, currencySettings, calls });
  useLayoutEffect(() => {
    latest.current = state;
    current.current.calls = calls;
  });
  const refreshCount = useRef(0);

  const refreshFeeds = useCallback(async (feeds?: FeedSettings, currency?: CurrencySettings) => {
    const f = feeds ?? current.current.feedSettings;
    const c = currency ?? current.current.currencySettings;
    const ai = loadAiSettings();
    const { spot, fx, longTerm } = current.current.calls;
    const refresh = ++refreshCount.current;
    const { spotHistory, feedRates } = latest.current;
    // A dispatch that changes nothing would still draw the dashboard again.
    if (!latest.current.refreshing) dispatch({ type: 'started' });
    const fxCodes = fxCodesFor(c);
    const [gold, silver, rates, goldLt, silverLt] = await Promise.allSettled([
      spot('XAU', f.gold, ai, lastFeedPriceOf(spotHistory.gold)),
      spot('XAG', f.silver, ai, lastFeedPriceOf(spotHistory.silver)),
      fx(f.fx, fxCodes, ai, c.app, Object.hasOwn(feedRates, c.app) ? feedRates[c.app] : null),
      longTerm('goldLt', f.goldLt, ai),
      longTerm('silverLt', f.silverLt, ai),
    ]);
    dispatch({ type: 'finished', refresh, outcomes: { gold, silver, fx: rates, goldLt, silverLt }, fxCodes, at: Date.now() });
  }, []);

  useEffect(() => {
    // The start's refresh goes out once the first frame is painted: building
    // its five requests takes the page's thread for a few milliseconds, which
    // that frame's paint would otherwise wait for.
    const gone = new AbortController();
    afterFirstPaint(() => void refreshFeeds(), gone.signal);
    const timer = setInterval(() => void refreshFeeds(), refreshPeriodMs);
    return () => {
      gone.abort();
      clearInterval(timer);
    };
  }, [refreshFeeds]);

  // The first frame may have drawn only the newest samples of the record
  // (the page does not wait for the rest); the whole record is read once that
  // frame is on screen, since reading it takes the page's thread for a while,
  // and joins when read.
  const [handed] = useState(() => (spotArchivePartial() ? state.spotHistory : null));
  const [spotHistoryWhole, setSpotHistoryWhole] = useState(handed === null);
  useEffect(() => {
    if (!handed) return;
    const gone = new AbortController();
    void whenFirstPainted(gone.signal)
      .then(preloadSpotArchives)
      .then(() => {
        if (gone.signal.aborted) return;
        dispatch({ type: 'wholeRecordRead', whole: { gold: loadSpotSamples('gold'), silver: loadSpotSamples('silver') }, handed });
        setSpotHistoryWhole(true);
      });
    return () => gone.abort();
  }, [handed]);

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
    spotHistoryWhole,
    refreshFeeds,
    onFeedSettingsChange,
    onCurrencyChange,
    onSpotImport,
  };
}
