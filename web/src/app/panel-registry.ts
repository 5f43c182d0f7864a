// The dashboard's panels by id. A panel appears on the dashboard (in the
// stored order, while shown) once it has an entry here; until then the panel
// manager still lists it so the user's layout is kept whole.
import { createElement } from 'react';
import { GlobalMarketsCard } from '../global-markets/global-markets-card';
import { MissionCreepCard } from '../mission-creep/mission-creep-card';
import { dealerPanels } from '../dealers/dealer-panels';
import { holdingsPanels } from '../holdings/holdings-panel';
import { metalPanels } from '../metals/metal-panels';
import { settingsOverlays } from '../settings/settings-overlays';
import type { OverlayRegistry, PanelRegistry } from '../domain/panels';
import type { PanelContext } from './panel-types';

export const dashboardPanels: PanelRegistry<PanelContext> = {
  ...metalPanels,
  ...holdingsPanels,
  ...dealerPanels,
  missionCreep: ({ feeds }) => createElement(MissionCreepCard, { refreshTick: feeds.refreshTick }),
  globalMarkets: ({ feeds }) => createElement(GlobalMarketsCard, { refreshTick: feeds.refreshTick }),
};

export const dashboardOverlays: OverlayRegistry<PanelContext> = { ...settingsOverlays };
