// The Mission Creep card's model while the card is shown: the tracker list,
// the source settings and each tracker's shown state, with the operations the
// card calls. Hiding the panel discards it; showing it again starts from
// storage and the cache.

import { useCallback, useEffect, useRef, useState } from 'react';
import { isRangeKey } from '../domain/range-options';
import { type AddTrackerResult, runTrackerRefresh, trackerFromText } from './tracker-model';
import { refreshTracker } from './tracker-requests';
import {
  cachedTrackerState,
  loadTrackers,
  loadTrackerSource,
  pruneTrackerCache,
  saveTrackers,
  saveTrackerSource,
  type Tracker,
  type TrackerSourceSettings,
  type TrackerState,
} from './tracker-store';

export interface MissionCreep {
  trackers: Tracker[];
  source: TrackerSourceSettings;
  states: Readonly<Record<string, TrackerState>>;
  /** Set when the last change to the list could not be written to storage. */
  listNotKept: boolean;
  addTracker: (text: string) => Promise<AddTrackerResult>;
  removeTracker: (id: string) => void;
  setTrackerRange: (id: string, rangeKey: string) => void;
  setTrackerSource: (settings: TrackerSourceSettings) => void;
}

function seededStates(trackers: readonly Tracker[]): Record<string, TrackerState> {
  const states: Record<string, TrackerState> = {};
  for (const t of trackers) {
    const cached = cachedTrackerState(t.id, t.range);
    if (cached) states[t.id] = cached;
  }
  return states;
}

/**
 * `refreshTick` is the time of the last completed app refresh: each new value,
 * and each change of the source, starts a new run that cancels the one before.
 */
export function useMissionCreep(refreshTick: number): MissionCreep {
  const [trackers, setTrackers] = useState(loadTrackers);
  const [source, setSource] = useState(loadTrackerSource);
  const [states, setStates] = useState(() => seededStates(trackers));
  const [listNotKept, setListNotKept] = useState(false);

  // Read by answers and operations that outlive the render that started them.
  const trackersRef = useRef(trackers);
  const sourceRef = useRef(source);
  // Every request gets the next number; a tracker shows an answer only when it
  // is for the range the tracker has now and no later request has answered yet,
  // so a quick 1Y, 5Y, 1Y ends on 1Y whatever order the answers come in.
  const requestSeq = useRef(0);
  const shownSeq = useRef(new Map<string, number>());

  const replaceTrackers = useCallback((next: Tracker[]) => {
    trackersRef.current = next;
    setTrackers(next);
    setListNotKept(!saveTrackers(next));
  }, []);

  const request = useCallback((tracker: Tracker, settings: TrackerSourceSettings) => {
    const seq = ++requestSeq.current;
    return refreshTracker(tracker, settings).then((state) => ({ seq, state }));
  }, []);

  const show = useCallback((asked: Tracker, { seq, state }: { seq: number; state: TrackerState }) => {
    const current = trackersRef.current.find((t) => t.id === asked.id);
    if (!current || current.range !== asked.range) return;
    if (seq < (shownSeq.current.get(asked.id) ?? 0)) return;
    shownSeq.current.set(asked.id, seq);
    setStates((s) => ({ ...s, [asked.id]: state }));
  }, []);

  const refreshOneTracker = useCallback(
    (tracker: Tracker) => {
      void request(tracker, sourceRef.current).then((answer) => show(tracker, answer));
    },
    [request, show],
  );

  useEffect(() => {
    const run = runTrackerRefresh(trackersRef.current, source, request, show);
    return () => run.cancel();
  }, [refreshTick, source, request, show]);

  const addTracker = useCallback(
    async (text: string): Promise<AddTrackerResult> => {
      const { result, tracker } = await trackerFromText(text, () => trackersRef.current, sourceRef.current);
      if (tracker) {
        replaceTrackers([...trackersRef.current, tracker]);
        refreshOneTracker(tracker);
      }
      return result;
    },
    [replaceTrackers, refreshOneTracker],
  );

  const removeTracker = useCallback(
    (id: string) => {
      replaceTrackers(trackersRef.current.filter((t) => t.id !== id));
      shownSeq.current.delete(id);
      setStates(({ [id]: _dropped, ...rest }) => rest);
      pruneTrackerCache();
    },
    [replaceTrackers],
  );

  const setTrackerRange = useCallback(
    (id: string, rangeKey: string) => {
      if (!isRangeKey(rangeKey)) return;
      const changed = trackersRef.current.find((t) => t.id === id);
      if (!changed || changed.range === rangeKey) return;
      const tracker = { ...changed, range: rangeKey };
      replaceTrackers(trackersRef.current.map((t) => (t.id === id ? tracker : t)));
      const cached = cachedTrackerState(id, rangeKey);
      if (cached) setStates((s) => ({ ...s, [id]: cached }));
      refreshOneTracker(tracker);
    },
    [replaceTrackers, refreshOneTracker],
  );

  const setTrackerSource = useCallback((settings: TrackerSourceSettings) => {
    const next = { provider: settings.provider, customUrl: settings.customUrl };
    sourceRef.current = next;
    setSource(next);
    saveTrackerSource(next);
  }, []);

  return { trackers, source, states, listNotKept, addTracker, removeTracker, setTrackerRange, setTrackerSource };
}
