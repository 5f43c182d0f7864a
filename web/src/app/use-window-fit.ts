// Fits the desktop window's height to the dashboard. The window is refitted
// only when what decides the layout changes (which panels show, which charts
// can appear, whether data has arrived), never while content grows inside a
// panel, so the window does not jump about while the user works in it.
import { useEffect } from 'react';
import { isDesktopApp } from '../native/platform';
import { whenFirstPainted } from '../shared/first-paint';
import { windowBackdrop } from '../settings/appearance';
import { currentAppWindow } from '../native/window';
import { type DisplaySettings, shownPanels } from './display-settings';

export const windowWidth = 440;
const minWindowHeight = 200;
const screenMargin = 80;

export interface LayoutKeyInputs {
  /** `provider` of the gold long-term feed slot. */
  goldLtProvider: string;
  /** `provider` of the silver long-term feed slot. */
  silverLtProvider: string;
  /** The current exchange-rate data came from the AI fallback. */
  fxViaAi: boolean;
  /** At least one refresh has completed. */
  refreshed: boolean;
}

export function layoutKey(display: DisplaySettings, inputs: LayoutKeyInputs): string {
  return [
    shownPanels(display).join(','),
    String(display.showGold),
    String(display.showSilver),
    String(display.showMissionCreep),
    String(display.showGlobalMarkets),
    inputs.goldLtProvider,
    inputs.silverLtProvider,
    inputs.fxViaAi ? 'ai' : 'fx',
    inputs.refreshed ? 't' : '',
  ].join('|');
}

/** The height the content of `.app` needs, in CSS pixels; 0 when there is none. */
export function measureContentHeight(): number {
  const app = document.querySelector<HTMLElement>('.app');
  if (!app) return 0;
  // The container is at least the window's height; lift that so the
  // measurement is the content's own height, not the current window's.
  const previous = app.style.minHeight;
  app.style.minHeight = '0';
  const height = Math.ceil(app.scrollHeight) + 2;
  app.style.minHeight = previous;
  return height;
}

/** The window height for a measured content height and the screen's available height. */
export function fittedWindowHeight(measured: number, availableHeight: number): number {
  const cap = Math.max(minWindowHeight, availableHeight - screenMargin);
  return Math.min(cap, Math.max(minWindowHeight, measured));
}

/** Sets the window to 440 wide and as tall as the content, within the screen. */
export async function fitWindowHeight(): Promise<void> {
  const measured = measureContentHeight();
  if (measured === 0) return;
  const height = fittedWindowHeight(measured, window.screen.availHeight);
  try {
    await currentAppWindow().setSize({ width: windowWidth, height });
  } catch {
    // The window keeps its size; nothing on the page depends on it.
  }
}

/**
 * The host holds the window hidden at its start until the page asks for it:
 * fitted, so that it never appears empty and never changes height as the
 * page fits it. A hidden page draws no frames, so it fits at once.
 */
async function fitHeldWindow(): Promise<void> {
  await fitWindowHeight();
  await currentAppWindow()
    .show({ backdrop: windowBackdrop() ?? undefined })
    .catch(() => undefined);
}

let paintTold = false;

/**
 * Until the page's first frame the host covers the view with the page's
 * colour (WebKit draws it black before then); the page tells it once that
 * frame is painted. Without word the host uncovers it a moment later itself.
 */
function tellFirstPaint(): void {
  if (paintTold) return;
  paintTold = true;
  void (async () => {
    await shown();
    await whenFirstPainted();
    // WebKit composites a frame apart from painting it: a frame whose
    // animation callbacks come after three more has reached the screen.
    for (let i = 0; i < 3; i++) await new Promise((next) => requestAnimationFrame(next));
    await currentAppWindow().show({ painted: true });
  })().catch(() => undefined);
}

function shown(): Promise<void> {
  return new Promise((resolve) => {
    if (document.visibilityState === 'visible') return resolve();
    const seen = () => {
      if (document.visibilityState !== 'visible') return;
      document.removeEventListener('visibilitychange', seen);
      resolve();
    };
    document.addEventListener('visibilitychange', seen);
  });
}

/**
 * Refits the window when the dashboard starts and whenever `key` changes,
 * two animation frames later so that the new layout has been drawn. While
 * `whole` is false (the page still to add what it left until after its first
 * frame) it waits: a fit then would size the window to part of the dashboard.
 */
export function useWindowFit(key: string, whole: boolean): void {
  useEffect(() => {
    if (!isDesktopApp() || !whole) return;
    tellFirstPaint();
    if (document.visibilityState === 'hidden') {
      void fitHeldWindow();
      return;
    }
    let second = 0;
    const first = requestAnimationFrame(() => {
      second = requestAnimationFrame(() => {
        void fitWindowHeight();
      });
    });
    return () => {
      cancelAnimationFrame(first);
      if (second) cancelAnimationFrame(second);
    };
  }, [key, whole]);
}
