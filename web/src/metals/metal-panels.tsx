// The gold and silver cards as dashboard panels.
import type { Metal } from '../shared/units';
import { MetalCard } from './metal-card';
import type { PanelRegistry } from '../domain/panels';
import type { FeedRefresh } from '../feeds/use-feed-refresh';
import type { MetalCardsState } from './use-metal-cards';

interface MetalPanelContext {
  feeds: FeedRefresh;
  cards: MetalCardsState;
}

const longTermSlot = { gold: 'goldLt', silver: 'silverLt' } as const;

function renderMetalCard(metal: Metal, { feeds, cards }: MetalPanelContext) {
  const slot = longTermSlot[metal];
  return (
    <MetalCard
      metal={metal}
      spot={feeds.statuses[metal]}
      longTerm={feeds.statuses[slot]}
      longTermChoice={feeds.feedSettings[slot]}
      prices={cards.prices}
      currency={feeds.currencySettings}
      sessionOpen={cards.sessionOpens[metal]}
      rangeKey={cards.ranges[metal]}
      onRangeChange={(key) => cards.setRange(metal, key)}
      ohlc={cards.ohlc[metal]}
      samples={feeds.spotHistory[metal]}
      dealerRows={cards.dealerRows}
      onDealerRowsChange={cards.setDealerRows}
    />
  );
}

export const metalPanels: PanelRegistry<MetalPanelContext> = {
  gold: (context) => renderMetalCard('gold', context),
  silver: (context) => renderMetalCard('silver', context),
};
