// The refresh cycle's state as a pure reducer: each refresh's outcomes folded
// into the feed statuses and the spot record, apart from the timers and
// requests of the hook that drives it.

import { layAiRatesOver, type AiReference } from './feed-fallbacks';
import { cachedLongTermHistory, type HistoryPoint } from '../domain/long-term';
import { loadSpotSamples } from '../domain/spot-archive';
import { appendSpotSample, mergeSpotSamples, withWholeRecord, type SpotSample } from '../domain/spot-samples';
import type { FeedSettings, FeedSlot, FxRates, SpotQuote } from '../domain/feed-types';
import { mergeFeedResult, missingRates, missingRatesText, type FeedStatus, type FeedStatuses } from './feed-status';

export interface SpotHistory {
  gold: SpotSample[];
  silver: SpotSample[];
}

export interface RefreshOutcomes {
  gold: PromiseSettledResult<SpotQuote>;
  silver: PromiseSettledResult<SpotQuote>;
  fx: PromiseSettledResult<FxRates>;
  goldLt: PromiseSettledResult<HistoryPoint[] | null>;
  silverLt: PromiseSettledResult<HistoryPoint[] | null>;
}

export interface RefreshState {
  statuses: FeedStatuses;
  /** Per slot, the number of the refresh whose outcome it shows. */
  shownRefresh: Record<FeedSlot, number>;
  spotHistory: SpotHistory;
  /** Per currency code, the newest rate the FX feed itself brought (an AI rate never counts), and when. */
  feedRates: Record<string, AiReference>;
  lastRefreshAt: number | null;
  refreshing: boolean;
}

export type RefreshAction =
  | { type: 'started' }
  /** `fxCodes`: the codes that refresh asked the exchange-rate feed for. */
  | { type: 'finished'; refresh: number; outcomes: RefreshOutcomes; fxCodes: readonly string[]; at: number }
  | { type: 'imported'; gold: readonly SpotSample[]; silver: readonly SpotSample[] }
  /** The whole spot record, read after the first frame, which had only the newest samples (`handed`). */
  | { type: 'wholeRecordRead'; whole: SpotHistory; handed: SpotHistory };

export function initialRefreshState(feeds: FeedSettings): RefreshState {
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
    feedRates: {},
    lastRefreshAt: null,
    // The dashboard's first refresh starts as its first frame is painted, so
    // one is under way from that frame on: that refresh's own start then
    // changes nothing, and the whole dashboard is not drawn again for it.
    refreshing: true,
  };
}

// An outcome is merged only when no newer refresh has already shown its own
// for that slot, so a slow older refresh never overwrites fresher statuses
// (nor records its older spot price after a newer one).
function finish(state: RefreshState, refresh: number, outcomes: RefreshOutcomes, fxCodes: readonly string[], at: number): RefreshState {
  const statuses = { ...state.statuses };
  const shownRefresh = { ...state.shownRefresh };
  const spotHistory = { ...state.spotHistory };
  let feedRates = state.feedRates;
  const current = (slot: FeedSlot) => state.shownRefresh[slot] <= refresh;
  const take = <S extends FeedSlot>(slot: S, status: FeedStatuses[S]) => {
    statuses[slot] = status;
    shownRefresh[slot] = refresh;
  };
  for (const metal of ['gold', 'silver'] as const) {
    if (!current(metal)) continue;
    const outcome = outcomes[metal];
    take(metal, mergeFeedResult(outcome, state.statuses[metal]));
    if (outcome.status === 'fulfilled') {
      spotHistory[metal] = appendSpotSample(spotHistory[metal], outcome.value.usdPerOz, outcome.value.viaAi === true);
    }
  }
  if (current('fx')) {
    const previous: FeedStatus<FxRates> = state.statuses.fx;
    const outcome = outcomes.fx;
    const laid: PromiseSettledResult<FxRates> =
      outcome.status === 'fulfilled' ? { status: 'fulfilled', value: layAiRatesOver(outcome.value, previous.data) } : outcome;
    take('fx', mergeFeedResult(laid, previous));
    // A reply that holds rates but not every one asked for is kept (what it
    // lacks stays hidden), and its dot tells which rate is missing. The AI
    // fallback is asked for the app currency alone, so it is not judged so.
    const missing = outcome.status === 'fulfilled' && outcome.value.viaAi !== true ? missingRates(outcome.value, fxCodes) : [];
    if (missing.length > 0) statuses.fx = { ...statuses.fx, error: missingRatesText(missing) };
    if (outcome.status === 'fulfilled' && outcome.value.viaAi !== true) {
      feedRates = { ...feedRates };
      for (const [code, value] of Object.entries(outcome.value.rates)) feedRates[code] = { value, at };
    }
  }
  for (const slot of ['goldLt', 'silverLt'] as const) {
    if (current(slot)) take(slot, mergeFeedResult(outcomes[slot], state.statuses[slot]));
  }
  return { statuses, shownRefresh, spotHistory, feedRates, lastRefreshAt: at, refreshing: false };
}

export function reduceRefresh(state: RefreshState, action: RefreshAction): RefreshState {
  switch (action.type) {
    case 'started':
      return state.refreshing ? state : { ...state, refreshing: true };
    case 'finished':
      return finish(state, action.refresh, action.outcomes, action.fxCodes, action.at);
    case 'wholeRecordRead':
      return {
        ...state,
        spotHistory: {
          gold: withWholeRecord(action.whole.gold, action.handed.gold, state.spotHistory.gold) as SpotSample[],
          silver: withWholeRecord(action.whole.silver, action.handed.silver, state.spotHistory.silver) as SpotSample[],
        },
      };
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
