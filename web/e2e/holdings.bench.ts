// Benchmark: the first render of the unlocked holdings card in the real
// application with 1,000 items in each ledger, against 3 items (one per
// ledger) measured in the same run; also the switch to the "All" list.
// Prints figures; asserts nothing about time.

import { afterAll, beforeAll, it } from 'vitest';
import { startApp, type AppHandle } from './harness/app';
import { appNetworkEnv, startFixtureServer, type FixtureServer } from './harness/fixture-server';
import { feedFixture } from './fixtures/feeds';

const itemsPerLedger = 1_000;
const rounds = 7;

let server: FixtureServer;

beforeAll(async () => {
  server = await startFixtureServer(feedFixture().routes);
});

afterAll(async () => {
  await server?.close();
});

/** Stores `n` items in each ledger and the PIN "1", then reloads the page so the card reads them. */
async function seed(app: AppHandle, n: number): Promise<void> {
  await app.exec((count: number) => {
    const day = (i: number) => new Date(Date.UTC(2020, 0, 1) + (i % 1500) * 86_400_000).toISOString().slice(0, 10);
    const make = (types: string[], grams: (type: string) => number | null) =>
      Array.from({ length: count }, (_, i) => {
        const type = types[i % types.length];
        return { id: 1_700_000_000_000 + i, date: day(i), price: 100 + (i % 97), type, grams: grams(type), source: `Dealer ${i % 13}` };
      });
    const sov = Array.from({ length: count }, (_, i) => ({
      id: 1_700_000_000_000 + i,
      date: day(i),
      price: 250 + (i % 40),
      type: 'sov',
      source: 'Royal Mint',
    }));
    localStorage.setItem('merovale-sov-items-v1', JSON.stringify(sov));
    localStorage.setItem(
      'merovale-goldother-items-v1',
      JSON.stringify(make(['full', 'half', 'custom'], (t) => (t === 'custom' ? 7.8 : null))),
    );
    localStorage.setItem(
      'merovale-silver-items-v1',
      JSON.stringify(make(['britannia', 'bar10oz', 'bar1kg', 'custom'], (t) => (t === 'custom' ? 62.2 : null))),
    );
    // The hash of the PIN "1".
    localStorage.setItem('merovale-pw-hash-v1', '3t04');
  }, n);
  await app.session.navigate('merovale://app/index.html');
  await app.waitFor(
    () => document.querySelector('.card-holdings .pin-input') !== null && document.querySelector('.status-bar .updated') !== null,
    30_000,
  );
}

/** Milliseconds from the press of "Unlock" (and, for "all", of the "All" tab) to the frame after the list is drawn. */
async function timeOnce(app: AppHandle, what: 'unlock' | 'all'): Promise<number> {
  return app.execAsync(async (step: string) => {
    const frame = () => new Promise<void>((r) => requestAnimationFrame(() => r()));
    const until = async (label: string, ok: () => boolean) => {
      const end = performance.now() + 20_000;
      while (!ok()) {
        if (performance.now() > end) throw new Error(`timed out: ${label}`);
        await new Promise((r) => setTimeout(r, 0));
      }
    };
    const q = <T extends HTMLElement>(sel: string) => document.querySelector<T>(sel);
    const lock = q<HTMLButtonElement>('.ledger-head button[title="Lock"]');
    if (lock) lock.click();
    await until('locked', () => q('.pin-input') !== null);
    const pin = q<HTMLInputElement>('.pin-input')!;
    Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, 'value')!.set!.call(pin, '1');
    pin.dispatchEvent(new Event('input', { bubbles: true }));
    const sovTab = () => q<HTMLButtonElement>('.ledger-tab[title="Gold Sovereigns"]');
    if (step === 'all') {
      q<HTMLButtonElement>('.pin-row .restore-btn')!.click();
      await until('unlocked', () => q('.ledger-list') !== null);
      sovTab()!.click();
      await frame();
      const start = performance.now();
      q<HTMLButtonElement>('.ledger-tab[title="Everything you hold, in one list"]')!.click();
      await until('the "All" list', () => q('.settings-note') !== null);
      void document.body.offsetHeight;
      await frame();
      const elapsed = performance.now() - start;
      sovTab()!.click();
      return elapsed;
    }
    await frame();
    const start = performance.now();
    q<HTMLButtonElement>('.pin-row .restore-btn')!.click();
    await until('the list', () => q('.ledger-list .ledger-item, .ledger-list .pending') !== null);
    void document.body.offsetHeight;
    await frame();
    return performance.now() - start;
  }, what);
}

function median(times: number[]): string {
  const sorted = [...times].sort((a, b) => a - b);
  const mid = sorted[Math.floor(sorted.length / 2)];
  return `${mid.toFixed(1)} ms (min ${sorted[0].toFixed(1)}, max ${sorted[sorted.length - 1].toFixed(1)})`;
}

async function measure(label: string, n: number): Promise<{ unlock: number; all: number }> {
  const app = await startApp({ env: appNetworkEnv(server) });
  try {
    await seed(app, n);
    const unlock: number[] = [];
    const all: number[] = [];
    for (let i = 0; i < rounds; i++) unlock.push(await timeOnce(app, 'unlock'));
    for (let i = 0; i < rounds; i++) all.push(await timeOnce(app, 'all'));
    const rows = await app.exec(() => document.querySelectorAll('.ledger-item').length);
    console.log(`holdings: ${label}: unlock to the drawn card (${rows} rows on the first tab), median of ${rounds}: ${median(unlock)}`);
    console.log(`holdings: ${label}: switch to "All" (${3 * n} rows), median of ${rounds}: ${median(all)}`);
    const mid = (t: number[]) => [...t].sort((a, b) => a - b)[Math.floor(t.length / 2)];
    return { unlock: mid(unlock), all: mid(all) };
  } finally {
    await app.stop();
  }
}

it('first render of the unlocked holdings card', async () => {
  const baseline = await measure('1 item per ledger (baseline)', 1);
  const full = await measure(`${itemsPerLedger.toLocaleString('en-GB')} items per ledger`, itemsPerLedger);
  console.log(
    `holdings: ratio full / baseline: unlock ${(full.unlock / baseline.unlock).toFixed(2)}, "All" ${(full.all / baseline.all).toFixed(2)}`,
  );
}, 300_000);
