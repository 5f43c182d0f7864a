// The two appearance choices (background opacity and theme), kept as plain
// text in local storage and handed to the stylesheet on the root element.
import { subscribeCompositing } from '../native/window';
import { readStored, writeStored } from '../shared/storage';

export type ThemeChoice = 'light' | 'dark' | 'system';
export type ResolvedTheme = 'light' | 'dark';

export const defaultPanelAlpha = 0.55;
export const minPanelAlpha = 0.25;
export const maxPanelAlpha = 1;
export const defaultTheme: ThemeChoice = 'dark';

export const panelAlphaKey = 'merovale.appearance';
export const themeKey = 'merovale.appearance.theme';

const darkSchemeQuery = '(prefers-color-scheme: dark)';

export function clampPanelAlpha(value: number): number {
  if (typeof value !== 'number' || !Number.isFinite(value)) return defaultPanelAlpha;
  return Math.min(maxPanelAlpha, Math.max(minPanelAlpha, value));
}

export function loadPanelAlpha(): number {
  const text = readStored(panelAlphaKey);
  if (text === null) return defaultPanelAlpha;
  // Number("") is 0, so an emptied value reads as the most transparent setting.
  return clampPanelAlpha(Number(text));
}

export function savePanelAlpha(value: number): void {
  writeStored(panelAlphaKey, String(clampPanelAlpha(value)));
}

// The opacity last applied, and whether the display composites the window.
let appliedAlpha = defaultPanelAlpha;
let composited = true;

// Without a compositor the window's transparent pixels come out black, so a
// translucent background turns muddy: the panels are then drawn solid, and
// the chosen opacity returns with the compositor.
const shownPanelAlpha = () => (composited ? appliedAlpha : maxPanelAlpha);

function writePanelAlpha(): void {
  document.documentElement.style.setProperty('--panel-alpha', String(shownPanelAlpha()));
  writeWindowColour();
}

/**
 * The host draws the page's theme colour wherever the page has not painted
 * yet (before the first frame, and in the strip a window gains as it grows).
 * Without a compositor that is the page's own solid background; with one it
 * is clear, since the host draws it under the page as well and a second
 * translucent layer would make the window more opaque than the user chose.
 */
function writeWindowColour(): void {
  const rgb = getComputedStyle(document.documentElement).getPropertyValue('--panel-rgb').trim();
  if (rgb === '') return;
  let meta = document.querySelector<HTMLMetaElement>('meta[name="theme-color"]');
  if (!meta) {
    meta = document.createElement('meta');
    meta.name = 'theme-color';
    document.head.append(meta);
  }
  meta.content = `rgb(${rgb} / ${composited ? 0 : 1})`;
}

/**
 * The page's background as it will look once painted, for the host to draw
 * in a window shown before its first frame ("rgba(r,g,b,a)"); null before the
 * stylesheet is in.
 */
export function windowBackdrop(): string | null {
  const rgb = getComputedStyle(document.documentElement).getPropertyValue('--panel-rgb').trim().split(/\s+/);
  if (rgb.length !== 3) return null;
  return `rgba(${rgb.join(',')},${shownPanelAlpha()})`;
}

export function applyPanelAlpha(value: number): void {
  appliedAlpha = clampPanelAlpha(value);
  writePanelAlpha();
}

const compositingListeners = new Set<() => void>();

function setComposited(value: boolean): void {
  composited = value;
  writePanelAlpha();
  for (const listener of compositingListeners) listener();
}

/** Draws the panels solid while the display does not composite; returns the stop function. */
export function watchCompositing(subscribe: typeof subscribeCompositing = subscribeCompositing): () => void {
  const stop = subscribe(setComposited);
  return () => {
    stop();
    setComposited(true);
  };
}

/** Whether the display composites the window, as last told (for `useSyncExternalStore`). */
export function displayComposites(): boolean {
  return composited;
}

/** Calls `listener` at each change of `displayComposites`; returns the stop function. */
export function onCompositingChange(listener: () => void): () => void {
  compositingListeners.add(listener);
  return () => {
    compositingListeners.delete(listener);
  };
}

function isThemeChoice(value: unknown): value is ThemeChoice {
  return value === 'light' || value === 'dark' || value === 'system';
}

export function loadTheme(): ThemeChoice {
  const text = readStored(themeKey);
  return isThemeChoice(text) ? text : defaultTheme;
}

export function saveTheme(choice: ThemeChoice): void {
  writeStored(themeKey, choice);
}

export function systemTheme(): ResolvedTheme {
  const query = typeof window.matchMedia === 'function' ? window.matchMedia(darkSchemeQuery) : null;
  return query?.matches ? 'dark' : 'light';
}

export function applyTheme(choice: ThemeChoice): ResolvedTheme {
  const resolved: ResolvedTheme = choice === 'system' ? systemTheme() : choice === 'light' ? 'light' : 'dark';
  document.documentElement.setAttribute('data-theme', resolved);
  writeWindowColour();
  return resolved;
}

/**
 * Calls `onChange` when the system colour scheme changes, the window gains
 * focus or the page's visibility changes: a switch made while the window sat in
 * the background may not have fired the media query's own event.
 */
export function watchSystemTheme(onChange: () => void): () => void {
  const query = typeof window.matchMedia === 'function' ? window.matchMedia(darkSchemeQuery) : null;
  const listener = () => onChange();
  query?.addEventListener('change', listener);
  window.addEventListener('focus', listener);
  document.addEventListener('visibilitychange', listener);
  return () => {
    query?.removeEventListener('change', listener);
    window.removeEventListener('focus', listener);
    document.removeEventListener('visibilitychange', listener);
  };
}
