// The start stays put: with every outside reply held back, the page draws its
// first frame (each metal card "loading…", dealer rows without premiums);
// once the replies are let through and the first refresh is in, every card's
// top edge is where it was and the window has kept its height. On a fresh
// store (also with the page's timers running late, as on a busy machine) and
// on a lived-in one (favourite dealers, priced rows, trackers), in both
// themes, at the width the page sets and at the narrowest view.
import { mkdtempSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import type { AppHandle } from './harness/app';
import { startFixtureServer, type FixtureServer, type Route } from './harness/fixture-server';
import { shoot, shotDir } from './harness/shots';
import { livedInEntries, livedInFixtures } from './fixtures/lived-in-store';
import { seedSpotArchives, livelySpotRecords } from './fixtures/spot-archive';
import { startWithStored } from './fixtures/start-with-stored';
import { refitSettled } from './fixtures/window-settled';

/** Routes whose replies wait until `open` is called. */
function heldBack(routes: Route[]): { routes: Route[]; open(): void; close(): void } {
  let release: () => void = () => {};
  let gate = Promise.resolve();
  return {
    routes: routes.map((route) => ({
      ...route,
      reply: async (req) => {
        await gate;
        return typeof route.reply === 'function' ? route.reply(req) : route.reply;
      },
    })),
    open: () => release(),
    close: () => {
      gate = new Promise((resolve) => (release = resolve));
    },
  };
}

interface Geometry {
  /** Each card's top edge in the document, by its class. */
  tops: Record<string, number>;
  /** The room each dealer row gives its name. */
  dealerNames: number[];
  windowHeight: number;
}

function readGeometry(): Geometry {
  const tops: Record<string, number> = {};
  for (const card of document.querySelectorAll('.app > section.card, .app > .card')) {
    tops[card.className] = card.getBoundingClientRect().top + window.scrollY;
  }
  const dealerNames = [...document.querySelectorAll('.card-dealers .dealer-label')].map((e) => e.getBoundingClientRect().width);
  return { tops, dealerNames, windowHeight: window.outerHeight };
}

const firstFrameShown = `return document.querySelectorAll('.app > .card').length === 6 &&
  [...document.querySelectorAll('.card-gold .pending, .card-silver .pending')].map((e) => e.textContent).join() === 'loading…,loading…'`;

// Run as each document starts (the test build's prelude seam): zero-delay
// timers held back, as on a busy machine where frames come before the page's
// own task after its first frame.
const lateTimers = `(() => {
  const later = window.setTimeout;
  window.setTimeout = function (run, ms, ...rest) { return later.call(this, run, ms ? ms : 60, ...rest); };
})();`;

const stores = {
  fresh: { entries: () => ({}), seed: false, settled: '' },
  'fresh (timers late, as on a busy machine)': { entries: () => ({}), seed: false, settled: '', prelude: lateTimers },
  'lived-in': {
    entries: () => livedInEntries(),
    seed: true,
    // The premiums are in once the spot prices are.
    settled: ` && document.querySelectorAll('.card-dealers .dealer-prem, .card-dealers .dealer-main .metric-up').length === 6`,
  },
};

describe.each(Object.entries(stores))('the start on a %s store', (storeName, store) => {
  let server: FixtureServer;
  let held: ReturnType<typeof heldBack>;
  let app: AppHandle;
  let preludeDir: string | undefined;

  beforeAll(async () => {
    held = heldBack(livedInFixtures().routes);
    server = await startFixtureServer(held.routes);
    held.close();
    const env: Record<string, string> = {};
    if ('prelude' in store) {
      preludeDir = mkdtempSync(join(tmpdir(), 'merovale-prelude-'));
      env.MEROVALE_TEST_PAGE_PRELUDE = join(preludeDir, 'prelude.js');
      writeFileSync(env.MEROVALE_TEST_PAGE_PRELUDE, store.prelude);
    }
    app = await startWithStored(server, store.entries(), '.card', env);
    if (store.seed) await seedSpotArchives(app, livelySpotRecords);
  }, 120_000);

  afterAll(async () => {
    held?.open();
    await app?.stop();
    await server?.close();
    if (preludeDir) rmSync(preludeDir, { recursive: true, force: true });
  });

  async function startHeld(theme: string, width: number): Promise<Geometry> {
    held.close();
    await app.exec((t: string) => localStorage.setItem('merovale.appearance.theme', t), theme);
    await app.session.navigate('merovale://app/index.html');
    await app.waitFor(firstFrameShown, 30_000);
    await refitSettled(app);
    if (width !== 440) await narrow(width);
    if (shotDir) await shoot(app, `start-${storeName.replace(/\W/g, '')}-${theme}-${width}-first-frame`);
    return app.exec(readGeometry);
  }

  async function narrow(width: number): Promise<void> {
    // 100 asks for the narrowest view the window allows, which is 300; as
    // tall as the screen allows, as the width check of the whole page does.
    const frame = await app.exec(() => window.outerWidth - window.innerWidth);
    await app.setWindowRect({ width: (width === 300 ? 100 : width) + frame, height: 2000 });
    await app.waitFor(`return window.innerWidth === ${width}`);
    await app.framesDrawn();
  }

  async function settle(width: number): Promise<Geometry> {
    held.open();
    await app.waitFor(
      `return document.querySelector('.status-bar .updated') !== null && document.querySelector('.card-gold .price') !== null${store.settled}`,
      30_000,
    );
    await refitSettled(app);
    if (width !== 440) await narrow(width);
    if (shotDir) {
      const theme = await app.exec(() => document.documentElement.getAttribute('data-theme') ?? '');
      await shoot(app, `start-${storeName.replace(/\W/g, '')}-${theme}-${width}-refreshed`);
    }
    return app.exec(readGeometry);
  }

  it.each(['dark', 'light'])('in the %s theme, no card moves, no dealer name loses room and the window keeps its height', async (theme) => {
    const first = await startHeld(theme, 440);
    expect(Object.keys(first.tops)).toHaveLength(6);
    const after = await settle(440);
    expect(after.tops).toEqual(first.tops);
    expect(after.dealerNames).toEqual(first.dealerNames);
    expect(after.windowHeight).toBe(first.windowHeight);
  });

  it.each(['dark', 'light'])('in the %s theme at the narrowest view, no card moves and no dealer name loses room', async (theme) => {
    const first = await startHeld(theme, 300);
    const after = await settle(300);
    expect(after.tops).toEqual(first.tops);
    expect(after.dealerNames).toEqual(first.dealerNames);
  });
});
