// The Global Markets card's model while the card is shown: its four stored
// settings and the series states, reloaded on creation and after every app
// refresh. Hiding the panel discards it.

import { useCallback, useEffect, useRef, useState } from 'react';
import {
  type BondView,
  loadBondView,
  loadHiddenSeries,
  loadMarketsRange,
  loadMarketsScale,
  type MarketsRangeKey,
  type MarketsScale,
  saveBondView,
  saveHiddenSeries,
  saveMarketsRange,
  saveMarketsScale,
  type SeriesStates,
} from './market-series';
import { createSeriesRunner, type SeriesRunner } from './series-loading';

export interface GlobalMarkets {
  range: MarketsRangeKey;
  scale: MarketsScale;
  hidden: ReadonlySet<string>;
  bondView: BondView;
  states: SeriesStates;
  loading: boolean;
  setRange: (range: MarketsRangeKey) => void;
  setScale: (scale: MarketsScale) => void;
  toggleHidden: (key: string) => void;
  flipBondView: () => void;
}

export function useGlobalMarkets(refreshTick: number): GlobalMarkets {
  const [range, setRangeState] = useState(loadMarketsRange);
  const [scale, setScaleState] = useState(loadMarketsScale);
  const [hidden, setHidden] = useState<ReadonlySet<string>>(loadHiddenSeries);
  const [bondView, setBondView] = useState(loadBondView);
  const [states, setStates] = useState<SeriesStates>({});
  // A run starts with the card, so its first frame already reads "loading…", not "history unavailable".
  const [loading, setLoading] = useState(true);

  // A run starts from the states as they are when it begins.
  const statesRef = useRef<SeriesStates>(states);
  const runner = useRef<SeriesRunner | null>(null);

  useEffect(() => {
    const created = createSeriesRunner((next) => {
      statesRef.current = next;
      setStates(next);
    }, setLoading);
    runner.current = created;
    return () => {
      created.dispose();
      if (runner.current === created) runner.current = null;
    };
  }, []);

  useEffect(() => {
    runner.current?.start(statesRef.current);
  }, [refreshTick]);

  const setRange = useCallback((next: MarketsRangeKey) => {
    setRangeState(next);
    saveMarketsRange(next);
  }, []);

  const setScale = useCallback((next: MarketsScale) => {
    setScaleState(next);
    saveMarketsScale(next);
  }, []);

  // Read by clicks that follow each other faster than a render.
  const hiddenRef = useRef(hidden);
  const bondViewRef = useRef(bondView);

  const toggleHidden = useCallback((key: string) => {
    const next = new Set(hiddenRef.current);
    if (!next.delete(key)) next.add(key);
    hiddenRef.current = next;
    setHidden(next);
    saveHiddenSeries(next);
  }, []);

  const flipBondView = useCallback(() => {
    const next = bondViewRef.current === 'yield' ? 'price' : 'yield';
    bondViewRef.current = next;
    setBondView(next);
    saveBondView(next);
  }, []);

  return { range, scale, hidden, bondView, states, loading, setRange, setScale, toggleHidden, flipBondView };
}
