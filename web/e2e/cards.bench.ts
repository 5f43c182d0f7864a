// Benchmark: the first render of both metal cards in the real application
// with 100,000 samples in each spot archive, against the same render with
// empty archives measured in the same run. Prints figures; asserts nothing
// about time.

import { afterAll, beforeAll, it } from 'vitest';
import { startApp, type AppHandle } from './harness/app';
import { appNetworkEnv, startFixtureServer, type FixtureServer } from './harness/fixture-server';
import { feedFixture, type FeedFixture } from './fixtures/feeds';
import { seedSpotArchives } from './fixtures/spot-archive';

const samplesPerArchive = 100_000;
const rounds = 7;

let server: FixtureServer;
let feeds: FeedFixture;

beforeAll(async () => {
  feeds = feedFixture();
  server = await startFixtureServer(feeds.routes);
});

afterAll(async () => {
  await server?.close();
});

/**
 * Hides both cards, then shows them again: a hidden panel's component does not
 * exist, so showing it renders the card anew from the archives in memory.
 * Returns the milliseconds from the click to the frame after both charts exist.
 */
async function renderBothCards(app: AppHandle): Promise<number> {
  return app.execAsync(async () => {
    const frame = () => new Promise<void>((r) => requestAnimationFrame(() => r()));
    const until = async (what: string, ok: () => boolean) => {
      const end = performance.now() + 10_000;
      while (!ok()) {
        if (performance.now() > end) throw new Error(`timed out: ${what}`);
        await new Promise((r) => setTimeout(r, 0));
      }
    };
    const toggle = (id: string) => document.querySelector<HTMLButtonElement>(`.pm-row[data-panel="${id}"] .pm-toggle`)!;
    const present = (sel: string) => document.querySelector(sel) !== null;
    if (!present('.panel-manager')) document.querySelector<HTMLButtonElement>('button[title^="Arrange panels"]')!.click();
    await until('the panel manager', () => present('.pm-row[data-panel="gold"]'));
    // Each click must see the layout the one before it made.
    toggle('gold').click();
    await until('gold hidden', () => !present('.card-gold'));
    toggle('silver').click();
    await until('silver hidden', () => !present('.card-silver'));
    await frame();
    const start = performance.now();
    toggle('gold').click();
    await until('gold drawn', () => present('.card-gold .chart-svg'));
    toggle('silver').click();
    await until('silver drawn', () => present('.card-silver .chart-svg'));
    void document.body.offsetHeight;
    await frame();
    return performance.now() - start;
  });
}

async function measure(label: string, archiveSize: number): Promise<number> {
  // Seeded while the spot feed fails, so the page appends and saves nothing over
  // the seed; WebDriver's views keep storage in memory, so the page is reloaded.
  feeds.set('price', { status: 503 });
  const app = await startApp({ env: appNetworkEnv(server) });
  const runs = [{ count: archiveSize, endMinutesAgo: 10 }];
  try {
    await seedSpotArchives(app, { gold: { runs, base: 2300 }, silver: { runs, base: 27 } });
    feeds.reset();
    await app.session.navigate('merovale://app/index.html');
    await app.waitFor(
      () => document.querySelector('.card-gold .chart-svg') !== null && document.querySelector('.status-bar .updated') !== null,
      30_000,
    );
    const span = await app.exec(() => document.querySelector('.card-gold .chart-span')?.textContent ?? '');
    const times: number[] = [];
    for (let i = 0; i < rounds; i++) times.push(await renderBothCards(app));
    times.sort((a, b) => a - b);
    const median = times[Math.floor(times.length / 2)];
    console.log(
      `cards: ${label}: first render of both cards, median of ${rounds}: ${median.toFixed(1)} ms (min ${times[0].toFixed(1)}, max ${times[times.length - 1].toFixed(1)}; chart span ${span})`,
    );
    return median;
  } finally {
    await app.stop();
  }
}

it('first render of both metal cards', async () => {
  const baseline = await measure('2 samples per archive (baseline)', 2);
  const full = await measure(`${samplesPerArchive.toLocaleString('en-GB')} samples per archive`, samplesPerArchive);
  console.log(`cards: ratio full / baseline: ${(full / baseline).toFixed(2)}`);
}, 300_000);
