// The Dealers card as the dashboard's "dealers" panel.
import type { PanelRegistry } from '../domain/panels';
import type { FeedRefresh } from '../feeds/use-feed-refresh';
import type { MetalCardsState } from '../metals/use-metal-cards';
import { DealerPricesCard } from './dealer-prices-card';

interface DealerPanelContext {
  feeds: Pick<FeedRefresh, 'currencySettings'>;
  cards: Pick<MetalCardsState, 'prices' | 'dealerRows' | 'setDealerRows'>;
}

export const dealerPanels: PanelRegistry<DealerPanelContext> = {
  dealers: ({ feeds, cards }) => (
    <DealerPricesCard
      goldGbpPerG={cards.prices.goldGbpPerG}
      silverGbpPerG={cards.prices.silverGbpPerG}
      gbpToApp={cards.prices.appPerGbp}
      currency={feeds.currencySettings.app}
      items={cards.dealerRows}
      setItems={cards.setDealerRows}
    />
  ),
};
