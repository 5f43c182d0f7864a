// What the dashboard hands a panel and how panels and overlays are listed:
// types only, so an area can describe its panels without importing the
// registry, which imports every area.
import type { ReactNode } from 'react';
import type { DisplaySettings, PanelId } from './display-settings';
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
