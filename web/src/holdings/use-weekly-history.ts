// The card's weekly history: read once when the card is created, then kept
// up to date with the overall percentage and the number of items held.
import { useCallback, useEffect, useState } from 'react';
import { loadMetricHistory, resetMetricHistory, updateMetricHistory, type WeeklyMetricEntry } from './weekly-history';

export interface WeeklyHistoryState {
  history: readonly WeeklyMetricEntry[];
  /** Takes a history that is already stored (a restore's). */
  setHistory: (history: readonly WeeklyMetricEntry[]) => void;
  /** The graph's "Reset": empty, and the current week recorded again at once when the percentage is known. */
  reset: () => void;
}

/** `itemCount` is null while the number of items held is not known. */
export function useWeeklyHistory(pct: number | null, itemCount: number | null): WeeklyHistoryState {
  const [history, setHistory] = useState<readonly WeeklyMetricEntry[]>(loadMetricHistory);
  useEffect(() => {
    const next = updateMetricHistory(history, pct, itemCount, Date.now());
    // The week's figure is recorded once the render has shown the new percentage.
    // eslint-disable-next-line react-hooks/set-state-in-effect
    if (next !== history) setHistory(next);
  }, [history, pct, itemCount]);
  const reset = useCallback(() => setHistory(resetMetricHistory()), []);
  return { history, setHistory, reset };
}
