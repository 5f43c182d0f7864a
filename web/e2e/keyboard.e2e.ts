// The real application by keyboard, with real X key presses: F1 opens the
// manual and Escape closes it, also when it was opened from the application
// menu; and at the narrowest view the charts' building note keeps clear of
// their "?" dot.
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { startApp, type AppHandle } from './harness/app';
import { activateMenuHelp } from './harness/menu';
import { pressKeyUntil } from './harness/x11-keys';

let app: AppHandle;

beforeAll(async () => {
  app = await startApp();
}, 120_000);

afterAll(async () => {
  await app?.stop();
});

const helpShown = () => document.querySelector('[role="dialog"][aria-label="Orvanta UK Help"]') !== null;
const helpGone = () => document.querySelector('[role="dialog"][aria-label="Orvanta UK Help"]') === null;

describe('the manual by keyboard', () => {
  it('opens on F1 and closes on Escape', async () => {
    await pressKeyUntil('Orvanta UK', 'F1', app.waitFor(helpShown, 20_000), app.env);
    await pressKeyUntil('Orvanta UK', 'Escape', app.waitFor(helpGone, 20_000), app.env);
  });

  it('opened from the menu, takes the keys, so that Escape closes it', async () => {
    await activateMenuHelp(app.env);
    await app.waitFor(helpShown, 20_000);
    expect(await app.exec(() => document.activeElement?.getAttribute('aria-label') ?? '')).toBe('Orvanta UK Help');
    await pressKeyUntil('Orvanta UK', 'Escape', app.waitFor(helpGone, 20_000), app.env);
  });
});

/** Runs in the page: on each metal card, whether the chart's building note and the "?" dot share any pixel. */
function noteUnderDot() {
  return [...document.querySelectorAll('.card-gold, .card-silver')].map((card) => {
    const note = card.querySelector('.chart-building')?.getBoundingClientRect();
    const dot = card.querySelector('.chart-help-btn')?.getBoundingClientRect();
    if (!note || !dot) return 'no note or dot';
    const apart = note.right <= dot.left || dot.right <= note.left || note.bottom <= dot.top || dot.bottom <= note.top;
    return apart ? 'apart' : 'under';
  });
}

describe('the charts at the narrowest view', () => {
  it('keep the building note clear of the "?" dot on both metal cards', async () => {
    const frame = await app.exec(() => window.outerWidth - window.innerWidth);
    // 100 asks for the narrowest view the window allows, which is 300.
    await app.setWindowRect({ width: 100 + frame, height: 2000 });
    await app.waitFor('return window.innerWidth === 300');
    await app.framesDrawn();
    expect(await app.exec(noteUnderDot)).toEqual(['apart', 'apart']);
  });
});
