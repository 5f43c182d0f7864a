// The holdings card in the real application: a PIN set, sovereigns added and
// valued with the fixture's prices, and a restart that keeps the items and
// locks the card. WebDriver's views keep storage in memory only, so the
// restart runs the application without the driver, twice on one home.

import { mkdtempSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import type { AppHandle } from './harness/app';
import { appNetworkEnv, startFixtureServer, type FixtureServer } from './harness/fixture-server';
import { startDashboardWithFeeds, type DashboardApp } from './fixtures/dashboard-app';
import { feedFixture } from './fixtures/feeds';
import { pageUntil, runWithPageScript } from './fixtures/page-script-run';
import { pageInput } from './fixtures/page-input';

const fixture = feedFixture();
const sovereignFineGrams = 7.3224;
const troyOunceGrams = 31.1034768;
const pounds = (n: number) => new Intl.NumberFormat('en-GB', { style: 'currency', currency: 'GBP' }).format(n);
/** Three sovereigns at the fixture's gold price in pounds. */
const threeSovereigns = pounds((3 * sovereignFineGrams * fixture.prices.XAU * fixture.rates.GBP) / troyOunceGrams);

describe('the holdings card under WebDriver', () => {
  let run: DashboardApp;
  let app: AppHandle;

  beforeAll(async () => {
    run = await startDashboardWithFeeds();
    app = run.app;
    await app.waitFor(() => document.querySelector('.card-holdings .pin-input') !== null);
  });

  afterAll(async () => {
    await run?.stop();
  });

  const { type, press, click } = pageInput(() => app);
  const textOf = (css: string) => app.exec((sel: string) => document.querySelector(sel)?.textContent ?? null, css);

  it('sets a PIN, adds three sovereigns at £250 and values them in pounds', async () => {
    expect(await app.exec(() => document.querySelector<HTMLInputElement>('.pin-input')!.placeholder)).toBe('Set a PIN to protect holdings');
    await type('.pin-input', '2468');
    await press('.pin-input', 'Enter');
    await app.waitFor(() => document.querySelector('.card-holdings .add-row') !== null);

    await type('.card-holdings .add-row .add-num', '250');
    await type('.card-holdings .add-row .add-qty', '3');
    await type('.card-holdings .add-row .add-source', 'Royal Mint');
    await click('.card-holdings .add-row .add-btn');
    await app.waitFor(() => document.querySelectorAll('.ledger-item').length === 3);

    expect(await textOf('.ledger-tab-active span')).toBe('Sovereigns (3)');
    // The spot price may land after the add; the intrinsic value follows it.
    await app.waitFor(() => !(document.querySelector('.ledger-totals')?.textContent ?? '').endsWith('—'));
    expect(await textOf('.ledger-totals')).toBe(`21.97g fine · cost £750.00 · intr. ${threeSovereigns}`);
    expect(await app.exec(() => [...document.querySelectorAll('.holding-summary > span')].map((s) => s.textContent))).toEqual([
      'Cost £750.00',
      `Intr. ${threeSovereigns}`,
      expect.stringMatching(/^\+\d+\.\d%$/),
    ]);
    expect(await app.exec(() => [...document.querySelectorAll('.li-price')].map((s) => s.textContent))).toEqual([
      '£250.00',
      '£250.00',
      '£250.00',
    ]);
    expect(await app.exec(() => document.querySelector<HTMLInputElement>('.li-source')!.value)).toBe('Royal Mint');
    expect(await app.exec(() => document.querySelector<HTMLInputElement>('.card-holdings .add-row .add-qty')!.value)).toBe('1');
  });

  it('locks with "🔒", refuses a wrong PIN and opens with the right one', async () => {
    await click('.ledger-head button[title="Lock"]');
    await app.waitFor(() => document.querySelector('.card-holdings .pin-input') !== null);
    expect(await app.exec(() => document.querySelector('.ledger-tabs'))).toBeNull();
    await type('.pin-input', '1111');
    await press('.pin-input', 'Enter');
    await app.waitFor(() => document.querySelector('.pin-error')?.textContent === 'Incorrect PIN');
    await type('.pin-input', '2468');
    await click('.pin-row .restore-btn');
    await app.waitFor(() => document.querySelector('.ledger-tabs') !== null);
    expect(await app.exec(() => document.querySelector('.pin-error'))).toBeNull();
  });

  it('shows the lines of a long list wherever it is scrolled to', async () => {
    await app.exec(() => {
      const bars = Array.from({ length: 400 }, (_, i) => ({
        id: i + 1,
        date: '2024-05-01',
        price: i + 1,
        type: 'bar10oz',
        grams: null,
        source: '',
      }));
      localStorage.setItem('merovale-silver-items-v1', JSON.stringify(bars));
      localStorage.setItem('merovale-ledger-sort-v1', JSON.stringify({ key: 'cost', dir: 'asc' }));
    });
    await app.session.navigate('merovale://app/index.html');
    await app.waitFor(() => document.querySelector('.card-holdings .pin-input') !== null);
    await type('.pin-input', '2468');
    await press('.pin-input', 'Enter');
    // The PIN is checked asynchronously: the tabs come once it is accepted.
    await app.waitFor(() => document.querySelector('.ledger-tab[title="Silver"]') !== null);
    await click('.ledger-tab[title="Silver"]');
    await app.waitFor(() => document.querySelector('.ledger-tab-active[title="Silver"]') !== null);
    /**
     * Scrolls the list to `top` and gives the prices of the lines in view, or
     * null when the lines drawn leave part of the list's box empty.
     */
    const linesInView = (top: number) =>
      app.execAsync(async (scrollTo: number) => {
        const list = document.querySelector<HTMLElement>('.ledger-list')!;
        list.scrollTop = scrollTo;
        list.dispatchEvent(new Event('scroll'));
        for (let i = 0; i < 3; i++) await new Promise<void>((r) => requestAnimationFrame(() => r()));
        const box = list.getBoundingClientRect();
        const seen = [...list.querySelectorAll<HTMLElement>('.ledger-item')]
          .map((line) => ({ rect: line.getBoundingClientRect(), price: line.querySelector('.li-price')?.textContent ?? '' }))
          .filter(({ rect }) => rect.bottom > box.top && rect.top < box.bottom);
        if (seen.length === 0) return null;
        const covered = seen[0].rect.top <= box.top + 4 && seen[seen.length - 1].rect.bottom >= box.bottom - 4;
        return covered ? seen.map((line) => line.price) : null;
      }, top);
    const price = (text: string | undefined) => Number((text ?? '').replace(/[£,]/g, ''));
    expect((await linesInView(0))?.[0]).toBe('£1.00');
    // Far down, then at the very end: the box is filled with lines each time.
    expect(price((await linesInView(5000))?.[0])).toBeGreaterThan(150);
    expect((await linesInView(1e6))?.at(-1)).toBe('£400.00');
  });
});
// Runs in the page of an application started without the driver; `steps` is
// the body of an async function with the helpers below in scope.
const pageScript = (steps: string) => `
  ${pageUntil}
  const q = (sel) => document.querySelector(sel);
  const set = (sel, value) => {
    const el = q(sel);
    Object.getOwnPropertyDescriptor(Object.getPrototypeOf(el), 'value').set.call(el, value);
    el.dispatchEvent(new Event('input', { bubbles: true }));
  };
  await until('the holdings card', () => q('.card-holdings .pin-input') !== null);
  ${steps}`;

describe('the holdings card across a restart', () => {
  let server: FixtureServer;
  beforeAll(async () => {
    server = await startFixtureServer(fixture.routes);
  });
  afterAll(async () => {
    await server?.close();
  });

  it('keeps the items and the PIN, starts locked, and the right PIN opens it', async () => {
    const home = mkdtempSync(join(tmpdir(), 'merovale-holdings-'));
    const env = appNetworkEnv(server);
    const first = await runWithPageScript<number>(
      home,
      pageScript(`
        set('.pin-input', '2468');
        q('.pin-row .restore-btn').click();
        await until('the unlocked card', () => q('.card-holdings .add-row') !== null);
        set('.card-holdings .add-row .add-num', '250');
        set('.card-holdings .add-row .add-qty', '3');
        q('.card-holdings .add-row .add-btn').click();
        await until('three items', () => document.querySelectorAll('.ledger-item').length === 3);
        return JSON.parse(localStorage.getItem('merovale-sov-items-v1')).length;`),
      env,
    );
    expect(first.result).toBe(3);

    const second = await runWithPageScript<{ locked: boolean; placeholder: string; tab: string; totals: string }>(
      home,
      pageScript(`
        const locked = q('.ledger-tabs') === null;
        const placeholder = q('.pin-input').placeholder;
        set('.pin-input', '2468');
        q('.pin-row .restore-btn').click();
        await until('the unlocked card', () => q('.ledger-tabs') !== null);
        await until('the spot price', () => !q('.ledger-totals').textContent.endsWith('—'));
        return { locked, placeholder, tab: q('.ledger-tab-active span').textContent, totals: q('.ledger-totals').textContent };`),
      env,
    );
    expect(second.result).toEqual({
      locked: true,
      placeholder: 'Enter PIN',
      tab: 'Sovereigns (3)',
      totals: `21.97g fine · cost £750.00 · intr. ${threeSovereigns}`,
    });
  });

  it('shows a damaged ledger as unreadable and keeps its text and the weekly history through a refresh and a restart', async () => {
    const home = mkdtempSync(join(tmpdir(), 'merovale-holdings-damaged-'));
    const env = appNetworkEnv(server);
    const history = JSON.stringify([{ week: 1_735_516_800_000, pct: -3.25, t: 1_735_600_000_000 }]);
    await runWithPageScript(
      home,
      `localStorage.setItem('merovale-sov-items-v1', '{"broken":');
      localStorage.setItem('merovale-metric-history-v1', ${JSON.stringify(history)});
      return true;`,
      env,
    );
    const afterRefresh = `
      set('.pin-input', '2468');
      q('.pin-row .restore-btn').click();
      await until('the unlocked card', () => q('.ledger-tabs') !== null);
      await until('a completed refresh', () => q('.status-bar .updated') !== null);
      return {
        lines: [...document.querySelectorAll('.card-holdings .pin-error')].map((e) => e.textContent),
        sov: localStorage.getItem('merovale-sov-items-v1'),
        history: localStorage.getItem('merovale-metric-history-v1'),
      };`;
    const expected = {
      lines: ['The stored Gold Sovereigns ledger could not be read and shows empty; it is left as stored until you change it.'],
      sov: '{"broken":',
      history,
    };
    // The first run sets the PIN, the second unlocks with it.
    expect((await runWithPageScript(home, pageScript(afterRefresh), env)).result).toEqual(expected);
    expect((await runWithPageScript(home, pageScript(afterRefresh), env)).result).toEqual(expected);
  });
});
