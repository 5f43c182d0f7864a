// The whole dashboard, on a lived-in store, at the narrowest width the window
// allows, in between and at the default width, in both themes: no control
// leaves its card, no two texts (or a text and a control) run into each
// other, no name is cut past reading, and nothing scrolls sideways. Judged
// from the page's own geometry.
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import type { AppHandle } from './harness/app';
import { collectLayout, layoutFaults } from './fixtures/layout-geometry';
import { startLivedIn, type LivedInApp } from './fixtures/lived-in-store';
import { windowSettled } from './fixtures/window-settled';

const cards = '.card, .panel-manager';
// Labels and figures that must never break across lines.
const oneLine = [
  'button',
  '.status-item',
  '.card-label',
  '.price',
  '.gbp-row',
  '.intrinsic-row > :first-child',
  '.holding-summary > *',
  '.li-price',
  '.dealer-price',
  '.mc-item-price',
  '.mc-item-change',
].join(', ');

let run: LivedInApp;
let app: AppHandle;

beforeAll(async () => {
  run = await startLivedIn();
  app = run.app;
  // The page fits the window once its first refresh is in; only then is the width ours to set.
  await windowSettled(app);
  // The panel manager opens in the page's flow, above the panels.
  await app.exec(() => document.querySelector<HTMLButtonElement>('[title^="Arrange panels"]')!.click());
  await app.waitFor(() => document.querySelector('.panel-manager') !== null);
}, 180_000);

afterAll(async () => {
  await run?.stop();
});

/** Sets the view `width` wide: the window's frame adds to it, and 100 asks for the narrowest the window allows. */
async function showAt(width: number, theme: string, ask = width): Promise<void> {
  await app.exec((t: string) => {
    localStorage.setItem('merovale.appearance.theme', t);
    window.dispatchEvent(new Event('focus'));
  }, theme);
  await app.waitFor(`return document.documentElement.getAttribute('data-theme') === ${JSON.stringify(theme)}`);
  // As tall as the screen allows: the page is measured whole either way.
  const frame = await app.exec(() => window.outerWidth - window.innerWidth);
  await app.setWindowRect({ width: ask + frame, height: 2000 });
  await app.waitFor(`return window.innerWidth === ${width}`);
  // Two frames, so the layout at the new width has been drawn.
  await app.execAsync(() => new Promise((done) => requestAnimationFrame(() => requestAnimationFrame(done))));
}

describe('the dashboard at every window width', () => {
  // 300 is the narrowest view the window allows (asked for 100), 440 the width the page sets.
  const cases = [
    { width: 300, ask: 100 },
    { width: 360, ask: 360 },
    { width: 440, ask: 440 },
  ].flatMap((size) => ['dark', 'light'].map((theme) => ({ ...size, theme })));

  it.each(cases)('lays out whole at $width px in the $theme theme', async ({ width, ask, theme }) => {
    await showAt(width, theme, ask);
    const snapshot = await app.exec(collectLayout, cards, oneLine);
    expect(snapshot.cards.length, 'every panel and the panel manager are drawn').toBe(7);
    expect(layoutFaults(snapshot)).toEqual([]);
  });
});
