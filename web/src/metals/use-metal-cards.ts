// The state the two metal cards keep in the dashboard: the day's first
// readings, the chosen chart ranges, the 24-hour summaries and the dealer
// rows, plus the prices derived from the latest feeds.

import { useCallback, useEffect, useMemo, useState, type Dispatch, type SetStateAction } from 'react';
import type { CurrencySettings } from '../domain/currencies';
import type { FeedSettings, FxRates, SpotQuote } from '../domain/feed-types';
import { loadDealerRows, saveDealerRows, type DealerRow } from '../domain/dealer-rows';
import { judgeHeldReadings } from '../domain/dealer-plausibility';
import { cachedOhlc, fetchOhlc24h, hasOhlcSource, type Ohlc24h } from '../domain/ohlc-24h';
import { loadMetalRange, saveMetalRange } from './metal-range';
import type { RangeKey } from '../domain/range-options';
import type { Metal } from '../shared/units';
import { derivePrices, type DerivedPrices } from './metal-prices';
import { sessionOpenFor, type SessionOpen } from './session-open';

export interface MetalCardFeeds {
  gold: SpotQuote | null;
  silver: SpotQuote | null;
  fx: FxRates | null;
}

export interface MetalCardsState {
  prices: DerivedPrices;
  sessionOpens: Record<Metal, SessionOpen | null>;
  ranges: Record<Metal, RangeKey>;
  setRange: (metal: Metal, key: RangeKey) => void;
  ohlc: Record<Metal, Ohlc24h | null>;
  dealerRows: readonly DealerRow[];
  /** Takes a new list or an update applied to the list current at that moment. */
  setDealerRows: Dispatch<SetStateAction<readonly DealerRow[]>>;
}

const slotOf = { gold: 'goldLt', silver: 'silverLt' } as const;

/** Records today's first reading whenever the metal's pound price changes to a known value. */
function useSessionOpen(metal: Metal, gbpPerG: number | null): SessionOpen | null {
  const [open, setOpen] = useState<SessionOpen | null>(null);
  useEffect(() => {
    if (gbpPerG === null || !Number.isFinite(gbpPerG) || gbpPerG <= 0) return;
    // Recording the reading writes storage, so it happens after the render.
    // eslint-disable-next-line react-hooks/set-state-in-effect
    setOpen(sessionOpenFor(metal, gbpPerG, Date.now()));
  }, [metal, gbpPerG]);
  return open;
}

export function useMetalCards(
  feeds: MetalCardFeeds,
  currency: CurrencySettings,
  feedSettings: FeedSettings,
  lastRefresh: number | null,
): MetalCardsState {
  // The feeds object is new at every render; its three statuses are what count.
  // eslint-disable-next-line react-hooks/exhaustive-deps
  const prices = useMemo(() => derivePrices(feeds, currency), [feeds.gold, feeds.silver, feeds.fx, currency]);
  const goldOpen = useSessionOpen('gold', prices.goldGbpPerG);
  const silverOpen = useSessionOpen('silver', prices.silverGbpPerG);

  const [ranges, setRanges] = useState<Record<Metal, RangeKey>>(() => ({ gold: loadMetalRange('gold'), silver: loadMetalRange('silver') }));
  const setRange = useCallback((metal: Metal, key: RangeKey) => {
    setRanges((r) => ({ ...r, [metal]: key }));
    saveMetalRange(metal, key);
  }, []);

  const [ohlc, setOhlc] = useState<Record<Metal, Ohlc24h | null>>(() => ({ gold: cachedOhlc('goldLt'), silver: cachedOhlc('silverLt') }));
  useEffect(() => {
    let current = true;
    for (const metal of ['gold', 'silver'] as const) {
      const slot = slotOf[metal];
      const choice = feedSettings[slot];
      if (ranges[metal] !== '24h' || !hasOhlcSource(choice)) continue;
      fetchOhlc24h(slot, choice).then(
        (summary) => {
          if (current && summary) setOhlc((o) => ({ ...o, [metal]: summary }));
        },
        // A failed summary keeps what the card shows.
        () => {},
      );
    }
    return () => {
      current = false;
    };
  }, [ranges, lastRefresh, feedSettings]);

  const [storedDealerRows, setDealerRows] = useState<readonly DealerRow[]>(loadDealerRows);
  // A reading taken while melt was unknown is judged as soon as it is known,
  // before any card draws it; the judged list then becomes the stored one.
  const { goldGbpPerG, silverGbpPerG } = prices;
  const perGram = useCallback((metal: Metal) => (metal === 'gold' ? goldGbpPerG : silverGbpPerG), [goldGbpPerG, silverGbpPerG]);
  const dealerRows = useMemo(() => judgeHeldReadings(storedDealerRows, perGram), [storedDealerRows, perGram]);
  useEffect(() => {
    if (dealerRows === storedDealerRows) return;
    saveDealerRows(dealerRows);
    // eslint-disable-next-line react-hooks/set-state-in-effect
    setDealerRows((rows) => (rows === storedDealerRows ? dealerRows : judgeHeldReadings(rows, perGram)));
  }, [dealerRows, storedDealerRows, perGram]);

  return {
    prices,
    sessionOpens: { gold: goldOpen, silver: silverOpen },
    ranges,
    setRange,
    ohlc,
    dealerRows,
    setDealerRows,
  };
}
