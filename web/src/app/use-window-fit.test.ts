// @vitest-environment jsdom
import { afterEach, describe, expect, it, vi } from 'vitest';
import { defaultDisplaySettings, togglePanel } from './display-settings';
import { fitWindowHeight, fittedWindowHeight, layoutKey, measureContentHeight } from './use-window-fit';

afterEach(() => {
  document.body.innerHTML = '';
  delete window.merovaleBridge;
  vi.restoreAllMocks();
});

function fakeBridge(invoke: (name: string, args?: unknown) => Promise<unknown>) {
  window.merovaleBridge = {
    invoke,
    transformCallback: () => 0,
    unregisterCallback: () => {},
    windowLabel: 'main',
  };
}

/** An `.app` element whose scroll height is `height`. */
function appOfHeight(height: number, minHeight = '', onRead?: (app: HTMLElement) => void) {
  const app = document.createElement('div');
  app.className = 'app';
  app.style.minHeight = minHeight;
  Object.defineProperty(app, 'scrollHeight', {
    get: () => {
      onRead?.(app);
      return height;
    },
  });
  document.body.append(app);
  return app;
}

describe('fittedWindowHeight', () => {
  it.each([
    [900, 1000, 900],
    [2000, 1000, 920],
    [120, 1000, 200],
    [500, 100, 200],
  ])('measured %s with %s available gives %s', (measured, available, expected) => {
    expect(fittedWindowHeight(measured, available)).toBe(expected);
  });
});

describe('measureContentHeight', () => {
  it('is 0 without the page container', () => {
    expect(measureContentHeight()).toBe(0);
  });

  it('rounds up, adds 2 and puts the minimum height back', () => {
    let minHeightWhileMeasured = '';
    const app = appOfHeight(611.2, '100%', (el) => (minHeightWhileMeasured = el.style.minHeight));
    expect(measureContentHeight()).toBe(614);
    expect(minHeightWhileMeasured).toBe('0px');
    expect(app.style.minHeight).toBe('100%');
  });
});

describe('fitWindowHeight', () => {
  it('sets 440 by the fitted height on the current window', async () => {
    const invoke = vi.fn(async () => null);
    fakeBridge(invoke);
    vi.spyOn(window.screen, 'availHeight', 'get').mockReturnValue(1000);
    appOfHeight(1500);
    await fitWindowHeight();
    expect(invoke).toHaveBeenCalledWith('window.set_size', { label: 'main', value: { Logical: { width: 440, height: 920 } } }, undefined);
  });

  it('does nothing without content and ignores a failed call', async () => {
    const invoke = vi.fn(() => Promise.reject('Command window.set_size not allowed by ACL'));
    fakeBridge(invoke);
    await fitWindowHeight();
    expect(invoke).not.toHaveBeenCalled();
    appOfHeight(300);
    await expect(fitWindowHeight()).resolves.toBeUndefined();
    expect(invoke).toHaveBeenCalledTimes(1);
  });
});

describe('layoutKey', () => {
  const inputs = { goldLtProvider: 'off', silverLtProvider: 'gold-api-history', fxViaAi: false, refreshed: false };

  it('joins the nine parts', () => {
    const display = togglePanel(defaultDisplaySettings(), 'silver');
    expect(layoutKey(display, inputs)).toBe(
      'gold,ledgers,dealers,missionCreep,globalMarkets|true|false|true|true|off|gold-api-history|fx|',
    );
    expect(layoutKey(display, { ...inputs, fxViaAi: true, refreshed: true })).toMatch(/\|ai\|t$/);
  });
});
