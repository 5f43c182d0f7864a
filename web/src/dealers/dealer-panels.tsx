// The Dealers card as the dashboard's "dealers" panel.
import type { PanelRegistry } from '../app/panel-types';
import { DealerPricesCard } from './dealer-prices-card';

export const dealerPanels: PanelRegistry = {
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
