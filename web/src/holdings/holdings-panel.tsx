// The holdings card as the dashboard's "ledgers" panel.
import type { PanelRegistry } from '../domain/panels';
import type { FeedRefresh } from '../feeds/use-feed-refresh';
import type { MetalCardsState } from '../metals/use-metal-cards';
import { MetalHoldingCard } from './holdings-card';
import { useBackupExtras } from './use-backup-extras';

interface HoldingsPanelContext {
  feeds: Pick<FeedRefresh, 'currencySettings'>;
  cards: Pick<MetalCardsState, 'prices'>;
}

export const holdingsPanels: PanelRegistry<HoldingsPanelContext> = {
  ledgers: ({ feeds, cards }) => (
    <MetalHoldingCard
      goldPerG={cards.prices.goldPerG}
      silverPerG={cards.prices.silverPerG}
      currency={feeds.currencySettings.app}
      useExtras={useBackupExtras}
    />
  ),
};
