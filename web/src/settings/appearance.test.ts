// @vitest-environment jsdom
import { afterEach, describe, expect, it, vi } from 'vitest';
import {
  applyPanelAlpha,
  applyTheme,
  clampPanelAlpha,
  loadPanelAlpha,
  loadTheme,
  savePanelAlpha,
  saveTheme,
  watchCompositing,
  watchSystemTheme,
} from './appearance';

/** A controllable "(prefers-color-scheme: dark)" query. */
function fakeColourScheme(dark: boolean) {
  const listeners = new Set<() => void>();
  const query = {
    get matches() {
      return dark;
    },
    addEventListener: (_: string, fn: () => void) => listeners.add(fn),
    removeEventListener: (_: string, fn: () => void) => listeners.delete(fn),
  };
  vi.stubGlobal(
    'matchMedia',
    vi.fn(() => query),
  );
  return {
    listeners,
    switchTo(nowDark: boolean, fire = true) {
      dark = nowDark;
      if (fire) listeners.forEach((fn) => fn());
    },
  };
}

const root = () => document.documentElement;

afterEach(() => {
  vi.unstubAllGlobals();
  root().removeAttribute('data-theme');
  root().style.removeProperty('--panel-alpha');
});

describe('panel opacity', () => {
  it.each([
    ['0.1', 0.25],
    ['2', 1],
    ['abc', 0.55],
    ['', 0.25],
    [null, 0.55],
    ['0.8', 0.8],
    ['Infinity', 0.55],
  ])('stored %j applies %s', (stored, expected) => {
    if (stored !== null) localStorage.setItem('merovale.appearance', stored);
    expect(loadPanelAlpha()).toBe(expected);
    applyPanelAlpha(loadPanelAlpha());
    expect(root().style.getPropertyValue('--panel-alpha')).toBe(String(expected));
  });

  it('clamps what it saves and applies', () => {
    expect(clampPanelAlpha(Number.NaN)).toBe(0.55);
    savePanelAlpha(0);
    expect(localStorage.getItem('merovale.appearance')).toBe('0.25');
    applyPanelAlpha(7);
    expect(root().style.getPropertyValue('--panel-alpha')).toBe('1');
  });

  it('falls back to the default when storage cannot be read', () => {
    vi.spyOn(Storage.prototype, 'getItem').mockImplementation(() => {
      throw new Error('denied');
    });
    try {
      expect(loadPanelAlpha()).toBe(0.55);
      expect(loadTheme()).toBe('dark');
    } finally {
      vi.restoreAllMocks();
    }
  });
});

describe('a display that does not composite', () => {
  it('draws the panels solid while it lasts, keeping the chosen and the stored opacity', () => {
    let tell: (composited: boolean) => void = () => {};
    const stop = watchCompositing((listener) => {
      tell = listener;
      listener(false);
      return () => {};
    });
    const alpha = () => root().style.getPropertyValue('--panel-alpha');
    localStorage.setItem('merovale.appearance', '0.4');
    applyPanelAlpha(loadPanelAlpha());
    expect(alpha()).toBe('1');
    // The settings slider moves while the compositor is away.
    applyPanelAlpha(0.7);
    expect(alpha()).toBe('1');
    tell(true);
    expect(alpha()).toBe('0.7');
    tell(false);
    expect(alpha()).toBe('1');
    stop();
    expect(alpha()).toBe('0.7');
    expect(localStorage.getItem('merovale.appearance')).toBe('0.4');
  });
});

describe('the window colour', () => {
  it('is the solid page background without a compositor, and clear with one', () => {
    const style = document.createElement('style');
    style.textContent = ":root { --panel-rgb: 15 15 15; } :root[data-theme='light'] { --panel-rgb: 250 250 250; }";
    document.head.append(style);
    const colour = () => document.querySelector<HTMLMetaElement>('meta[name="theme-color"]')?.content;
    applyTheme('light');
    applyPanelAlpha(0.4);
    expect(colour()).toBe('rgb(250 250 250 / 0)');
    const stop = watchCompositing((listener) => {
      listener(false);
      return () => {};
    });
    expect(colour()).toBe('rgb(250 250 250 / 1)');
    applyTheme('dark');
    expect(colour()).toBe('rgb(15 15 15 / 1)');
    stop();
    expect(colour()).toBe('rgb(15 15 15 / 0)');
    style.remove();
  });
});

describe('theme', () => {
  it.each([
    ['Light', 'dark'],
    ['system', 'system'],
    ['light', 'light'],
    ['dark', 'dark'],
    ['', 'dark'],
    [null, 'dark'],
  ])('stored %j reads as %s', (stored, expected) => {
    if (stored !== null) localStorage.setItem('merovale.appearance.theme', stored);
    expect(loadTheme()).toBe(expected);
  });

  it('saves the choice as plain text', () => {
    saveTheme('system');
    expect(localStorage.getItem('merovale.appearance.theme')).toBe('system');
  });

  it('resolves "system" from the colour scheme and writes data-theme', () => {
    const scheme = fakeColourScheme(false);
    expect(applyTheme('system')).toBe('light');
    expect(root().getAttribute('data-theme')).toBe('light');
    scheme.switchTo(true, false);
    expect(applyTheme('system')).toBe('dark');
    expect(applyTheme('light')).toBe('light');
    expect(root().getAttribute('data-theme')).toBe('light');
  });

  it('follows the system on a scheme change, focus and visibility change, and stops when asked', () => {
    const scheme = fakeColourScheme(false);
    saveTheme('system');
    const reapply = () => applyTheme(loadTheme());
    reapply();
    const stop = watchSystemTheme(reapply);

    scheme.switchTo(true);
    expect(root().getAttribute('data-theme')).toBe('dark');

    scheme.switchTo(false, false);
    window.dispatchEvent(new Event('focus'));
    expect(root().getAttribute('data-theme')).toBe('light');

    scheme.switchTo(true, false);
    document.dispatchEvent(new Event('visibilitychange'));
    expect(root().getAttribute('data-theme')).toBe('dark');

    stop();
    expect(scheme.listeners.size).toBe(0);
    scheme.switchTo(false, false);
    window.dispatchEvent(new Event('focus'));
    document.dispatchEvent(new Event('visibilitychange'));
    expect(root().getAttribute('data-theme')).toBe('dark');
  });

  it('keeps "dark" whatever the system does when the choice is dark', () => {
    const scheme = fakeColourScheme(true);
    saveTheme('dark');
    const reapply = () => applyTheme(loadTheme());
    reapply();
    const stop = watchSystemTheme(reapply);
    scheme.switchTo(false);
    window.dispatchEvent(new Event('focus'));
    expect(root().getAttribute('data-theme')).toBe('dark');
    stop();
  });
});
