// The whole dashboard, on a lived-in store, at the narrowest width the window
// allows, in between and at the default width, in both themes, with its forms
// closed and open (the gold ledger's tab with its type menu, a dealer's price
// and alarm forms, Mission Creep's add form): no control leaves its card, no
// two texts (or a text and a control) run into each other, no name is cut
// past reading, and nothing scrolls sideways. Judged from the page's own
// geometry.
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

/** Sets the view `width` wide (asking the window for `ask`, which its frame adds to). */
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

async function faultsAt(width: number, theme: string): Promise<string[]> {
  // 100 asks for the narrowest view the window allows, which is 300.
  await showAt(width, theme, width === 300 ? 100 : width);
  const snapshot = await app.exec(collectLayout, cards, oneLine);
  expect(snapshot.cards.length, 'every panel and the panel manager are drawn').toBe(7);
  return layoutFaults(snapshot);
}

const themes = ['dark', 'light'];

describe('the dashboard at every window width', () => {
  // From the narrowest view to the width the page sets, every 20 px.
  const cases = Array.from({ length: 8 }, (_, i) => 300 + 20 * i).flatMap((width) => themes.map((theme) => ({ width, theme })));

  it.each(cases)('lays out whole at $width px in the $theme theme', async ({ width, theme }) => {
    expect(await faultsAt(width, theme)).toEqual([]);
  });

  describe('with the forms open', () => {
    beforeAll(async () => {
      await app.exec(() => {
        [...document.querySelectorAll<HTMLButtonElement>('.ledger-tab')][1].click();
        document.querySelector<HTMLButtonElement>('.dealer-main:has(.dealer-dismiss) .dealer-alarm-set')!.click();
        document.querySelector<HTMLButtonElement>('.dealer-main [title="Enter price manually"]')!.click();
        document.querySelector<HTMLButtonElement>('.card-missioncreep .mc-btn')!.click();
      });
      await app.waitFor(() => document.querySelector('.mc-add-input') !== null && document.querySelectorAll('.dealer-manual').length === 2);
    });

    it.each([300, 440].flatMap((width) => themes.map((theme) => ({ width, theme }))))(
      'lays out whole at $width px in the $theme theme',
      async ({ width, theme }) => {
        expect(await faultsAt(width, theme)).toEqual([]);
      },
    );
  });
});
