// What the dashboard hands its panels: types only. Areas list their panels
// with domain/panels.ts, each naming the part of this it reads.
import type { DisplaySettings } from './display-settings';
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
