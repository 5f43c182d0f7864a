// The spot-price record in the real host across restarts: an archive moved
// out of local storage by the page itself, then two full archives beside a
// nearly full local storage. Each run is the application without WebDriver
// (whose views keep storage in memory only), quitting as a user quits it.

import { mkdtempSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { afterAll, beforeAll, expect, it } from 'vitest';
import { appNetworkEnv, startFixtureServer, type FixtureServer } from './harness/fixture-server';
import { feedFixture } from './fixtures/feeds';
import { pageBundle } from './fixtures/page-bundle';
import { runWithPageScript } from './fixtures/page-script-run';
import { untilStoredOnDisk } from './harness/stored-on-disk';

let server: FixtureServer;
let bundle: string;

beforeAll(async () => {
  const feeds = feedFixture();
  // No spot price arrives, so the dashboard records nothing of its own.
  feeds.set('price', { status: 503 });
  server = await startFixtureServer(feeds.routes);
  bundle = await pageBundle('./feeds-page.ts');
});
afterAll(async () => {
  await server?.close();
});

// Each run quits only once what it stored is on disk: the host gives WebKit's
// network process a fixed moment at the quit to write local storage, which
// megabytes written just before it can outlast on a busy machine, and this
// test is about the archives, not the quit. Writes land in order, so a small
// key written after everything else stands for them all: `landed` says
// whether a run began with what the run before it left.
const witnessKey = 'merovale-e2e-last-run';

interface Run<T> {
  landed: boolean;
  value: T;
}

// The page script waits for the dashboard (which reads the archives before
// its first render), then runs `steps` with the modules under test.
async function run<T>(home: string, index: number, steps: string): Promise<Run<T>> {
  const body = `${bundle}
    const landed = localStorage.getItem(${JSON.stringify(witnessKey)}) === ${JSON.stringify(String(index - 1))};
    const t = window.feedsUnderTest;
    for (let i = 0; i < 300 && !(document.getElementById('root')?.childElementCount > 0); i++) await new Promise((r) => setTimeout(r, 100));
    const value = await (async () => { ${steps} })();
    localStorage.setItem(${JSON.stringify(witnessKey)}, ${JSON.stringify(String(index))});
    return { landed, value };`;
  const written = () => untilStoredOnDisk(home, witnessKey, String(index));
  return (await runWithPageScript<Run<T>>(home, body, appNetworkEnv(server), 90_000, 'menu-quit', [], written)).result;
}

const end = Date.UTC(2026, 11, 16, 7, 0, 0);
const others: [string, number][] = [
  ['merovale-e2e-ledgers-v1', 2_500_000],
  ['merovale-e2e-dealers-v1', 1_200_000],
  ['merovale-e2e-settings-v1', 600_000],
];

it('keeps two full archives and a nearly full local storage across restarts', async () => {
  const home = mkdtempSync(join(tmpdir(), 'merovale-e2e-home-'));
  // An earlier version kept 60,000 gold samples in local storage (about 2.3 M characters).
  const seeded = await run<boolean>(home, 1, `return t.legacyArchive('merovale-goldhist-v1', 60000, ${end});`);
  expect(seeded.value).toBe(true);

  // At start the page moved it to IndexedDB and took it out of local storage.
  const moved = await run<{ legacy: number | null; archives: unknown; writes: boolean[] }>(
    home,
    2,
    `
    const legacy = t.textLength('merovale-goldhist-v1');
    const archives = await t.archives();
    await t.fillArchive('gold', 100000, ${end});
    await t.fillArchive('silver', 100000, ${end + 1});
    const writes = ${JSON.stringify(others)}.map(([key, chars]) => t.writeText(key, chars));
    return { legacy, archives, writes };`,
  );
  expect(moved.landed).toBe(true);
  expect(moved.value).toEqual({
    legacy: null,
    archives: { backend: 'indexeddb', gold: 60_000, silver: 0, lastGold: { price: 25 + (59_999 % 89) / 100, time: end }, lastSilver: null },
    writes: [true, true, true],
  });

  const after = await run<{ archives: unknown; lengths: (number | null)[] }>(
    home,
    3,
    `
    return { archives: await t.archives(), lengths: ${JSON.stringify(others.map(([k]) => k))}.map((k) => t.textLength(k)) };`,
  );
  expect(after.landed).toBe(true);
  expect(after.value).toEqual({
    archives: {
      backend: 'indexeddb',
      gold: 100_000,
      silver: 100_000,
      lastGold: { price: 2000 + (99_999 % 997) / 100, time: end },
      lastSilver: { price: 2000 + (99_999 % 997) / 100, time: end + 1 },
    },
    lengths: others.map(([, n]) => n),
  });
});
