// The holdings card as the dashboard's "ledgers" panel.
import type { PanelRegistry } from '../app/panel-types';
import { MetalHoldingCard } from './holdings-card';
import { useBackupExtras } from './use-backup-extras';

export const holdingsPanels: PanelRegistry = {
  ledgers: ({ feeds, cards }) => (
    <MetalHoldingCard
      goldPerG={cards.prices.goldPerG}
      silverPerG={cards.prices.silverPerG}
      currency={feeds.currencySettings.app}
      useExtras={useBackupExtras}
    />
  ),
};
