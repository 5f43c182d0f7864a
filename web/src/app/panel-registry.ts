// The dashboard's panels by id. A panel appears on the dashboard (in the
// stored order, while shown) once it has an entry here; until then the panel
// manager still lists it so the user's layout is kept whole.
import { createElement, type ReactNode } from 'react';
import { GlobalMarketsCard } from '../global-markets/global-markets-card';
import { MissionCreepCard } from '../mission-creep/mission-creep-card';
import type { DisplaySettings, PanelId } from './display-settings';
import { dealerPanels } from '../dealers/dealer-panels';
import { holdingsPanels } from '../holdings/holdings-panel';
import { metalPanels } from '../metals/metal-panels';
import { settingsOverlays } from '../settings/settings-overlays';
import type { FeedRefresh } from '../feeds/use-feed-refresh';
import type { MetalCardsState } from '../metals/use-metal-cards';

/** What the dashboard hands its panels; grows with the state they read. */
export interface PanelContext {
  display: DisplaySettings;
  /** Live feed statuses, settings in use, the spot record and the refresh handlers. */
  feeds: FeedRefresh;
  /** Prices derived for the whole page, the cards' own state and the shared dealer rows. */
  cards: MetalCardsState;
}

export type PanelRenderer = (context: PanelContext) => ReactNode;
export type PanelRegistry = Partial<Record<PanelId, PanelRenderer>>;

/** The floating parts the header opens; each is shown while its flag is set. */
export interface OverlayRegistry {
  settings?: (context: PanelContext, onClose: () => void) => ReactNode;
  help?: (onClose: () => void) => ReactNode;
  /** Fetches their code ahead of the first opening; called once the dashboard is drawn. */
  preload?: () => void;
}

export const dashboardPanels: PanelRegistry = {
  ...metalPanels,
  ...holdingsPanels,
  ...dealerPanels,
  missionCreep: ({ feeds }) => createElement(MissionCreepCard, { refreshTick: feeds.refreshTick }),
  globalMarkets: ({ feeds }) => createElement(GlobalMarketsCard, { refreshTick: feeds.refreshTick }),
};

export const dashboardOverlays: OverlayRegistry = { ...settingsOverlays };
