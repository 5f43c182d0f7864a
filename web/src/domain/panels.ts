// The dashboard's panel ids, and how an area lists its panels and the
// header's overlays for the shell. The shell hands every panel the whole of
// its state; an area names only the part its panels read, so it needs
// nothing of the shell's own.
import type { ReactNode } from 'react';

export const panelIds = ['gold', 'silver', 'ledgers', 'dealers', 'missionCreep', 'globalMarkets'] as const;
export type PanelId = (typeof panelIds)[number];

export type PanelRenderer<Context> = (context: Context) => ReactNode;
export type PanelRegistry<Context> = Partial<Record<PanelId, PanelRenderer<Context>>>;

/** The floating parts the header opens; each is shown while its flag is set. */
export interface OverlayRegistry<Context> {
  settings?: (context: Context, onClose: () => void) => ReactNode;
  help?: (onClose: () => void) => ReactNode;
  /** Fetches their code ahead of the first opening; called once the dashboard is drawn. */
  preload?: () => void;
}
