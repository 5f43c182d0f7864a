// The Mission Creep panel in the real application, with the fixture server
// playing the finance chart and search services (and the metal feeds, so the
// app refresh that the panel follows completes as usual).

import { mkdirSync } from 'node:fs';
import { join } from 'node:path';
import { afterAll, afterEach, beforeAll, describe, expect, it } from 'vitest';
import { eventually, type AppHandle } from './harness/app';
import { startFixtureServer, type FixtureServer } from './harness/fixture-server';
import { feedFixture } from './fixtures/feeds';
import { financeFixture, type FinanceFixture } from './fixtures/finance';
import { pageInput } from './fixtures/page-input';
import { startWithStored } from './fixtures/start-with-stored';
import { windowFitsPage } from './fixtures/window-settled';

interface RowText {
  symbol: string;
  name: string;
  price: string | null;
  change: string | null;
  pending: string | null;
  line: boolean;
  span: string | null;
  active: string | null;
}

function readRows(): RowText[] {
  return [...document.querySelectorAll('.card-missioncreep .mc-item')].map((item) => {
    const text = (sel: string) => item.querySelector(sel)?.textContent ?? null;
    return {
      symbol: text('.mc-item-symbol') ?? '',
      name: text('.mc-item-name') ?? '',
      price: text('.mc-item-price'),
      change: text('.mc-item-change'),
      pending: text('.mc-pending'),
      line: item.querySelector('.longterm-svg polyline') !== null,
      span: item.querySelector('.longterm-wrap')?.getAttribute('title') ?? null,
      active: text('.range-btn.active'),
    };
  });
}

const onlyMissionCreep = {
  showGold: false,
  showSilver: false,
  showLedgers: false,
  showDealers: false,
  showMissionCreep: true,
  showGlobalMarkets: false,
  order: ['missionCreep', 'gold', 'silver', 'ledgers', 'dealers', 'globalMarkets'],
};

const tracker = (symbol: string, name: string, currency: string, range = '1y') => ({ id: `t-${symbol}`, symbol, name, currency, range });

let server: FixtureServer;
let finance: FinanceFixture;
let app: AppHandle | undefined;

beforeAll(async () => {
  finance = financeFixture();
  server = await startFixtureServer([...feedFixture().routes, ...finance.routes]);
});

afterEach(async () => {
  await app?.stop();
  app = undefined;
  finance.reset();
});

afterAll(async () => {
  await server?.close();
});

/** Starts the app with only the Mission Creep panel and the given stored values, read at the first render. */
function startWith(stored: Record<string, unknown> = {}): Promise<AppHandle> {
  const values = { 'merovale-display-v1': onlyMissionCreep, ...stored };
  return startWithStored(server, Object.fromEntries(Object.entries(values).map(([k, v]) => [k, JSON.stringify(v)])), '.card-missioncreep');
}

// The host's automation does not simulate input (element click is an
// unsupported operation), so the page's own events stand in for the user's.

/** Clicks the first `css` element whose text is `text`. */
const clickText = (a: AppHandle, css: string, text: string) => pageInput(() => a).clickText(css, text);

/** Types `text` into the add field as React sees typing, then presses "add". */
async function addSymbol(a: AppHandle, text: string) {
  await a.exec((value: string) => {
    const field = document.querySelector<HTMLInputElement>('.mc-add-input')!;
    Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, 'value')!.set!.call(field, value);
    field.dispatchEvent(new Event('input', { bubbles: true }));
  }, text);
  await a.waitFor(() => document.querySelector<HTMLButtonElement>('.mc-add-form button[type="submit"]')?.disabled === false);
  await clickText(a, '.mc-add-form button[type="submit"]', 'add');
}

describe('Mission Creep', () => {
  it('adds a tracker through a suggestion and shows its price, change and sparkline', async () => {
    app = await startWith();
    expect(await app.exec(() => document.querySelector('.mc-empty')?.textContent)).toMatch(/^Track stocks, ETFs and indices/);
    await clickText(app, '.mc-btn', '＋ add');
    expect(await app.exec(() => document.activeElement?.className)).toBe('mc-add-input');
    await addSymbol(app, 'gold mining');
    await app.waitFor(() => document.querySelector('.mc-suggestion') !== null);
    const offered = await app.exec(() => ({
      message: document.querySelector('.mc-error')?.textContent,
      picks: [...document.querySelectorAll('.mc-suggestion')].map((b) => [...b.children].map((c) => c.textContent)),
    }));
    expect(offered.message).toBe('symbol not found — did you mean…');
    // The futures contract is no share, fund or index.
    expect(offered.picks).toEqual([
      ['NEM', 'Newmont Corporation', 'NYQ · equity'],
      ['GDX', 'VanEck Gold Miners ETF', 'PCX · etf'],
    ]);
    await clickText(app, '.mc-suggestion-sym', 'GDX');
    await app.waitFor(() => document.querySelector('.card-missioncreep .mc-item-price') !== null);
    const rows = await app.exec(readRows);
    expect(rows).toEqual([
      expect.objectContaining({
        symbol: 'GDX',
        name: 'VanEck Gold Miners ETF',
        price: '$38.90',
        change: '▲ $0.4802 (+1.25%)',
        line: true,
        active: '1Y',
      }),
    ]);
    expect(await app.exec(() => document.querySelector('.mc-add-form'))).toBeNull();
    // The first page load, before the stored layout, also showed Global Markets, which asks for "max" histories.
    const trackerRequests = finance.chartRequests().filter((r) => !r.endsWith(' max 1mo'));
    expect(trackerRequests.slice(0, 3)).toEqual(['GOLD MINING 1y 1d', 'GDX 1y 1d', 'GDX 1y 1d']);

    // Typed without its suffix, the London listing is found and stored as the service reports it; a second try is refused.
    for (const [typed, message] of [
      ['vwrp', null],
      ['vwrp', 'already added'],
      ['VWRP.L', 'already added'],
    ] as const) {
      if ((await app.exec(() => document.querySelector('.mc-add-input'))) === null) await clickText(app, '.mc-btn', '＋ add');
      await addSymbol(app, typed);
      if (message === null) {
        await app.waitFor(() => document.querySelectorAll('.card-missioncreep .mc-item-price').length === 2);
      } else {
        await app.waitFor(() => document.querySelector('.mc-error') !== null);
        expect(await app.exec(() => document.querySelector('.mc-error')?.textContent)).toBe(message);
      }
    }
    expect((await app.exec(readRows))[1]).toMatchObject({ symbol: 'VWRP.L', price: '11842.00 p · £118.42', change: '▲ 146.20 p (+1.25%)' });
  });

  it('switches ranges, asking the service for each and redrawing the sparkline', async () => {
    app = await startWith({ 'merovale-mc-trackers-v1': [tracker('AAPL', 'Apple Inc.', 'USD')] });
    await app.waitFor(() => document.querySelector('.mc-item-price') !== null);
    const oneYear = (await app.exec(readRows))[0];
    expect(oneYear).toMatchObject({ price: '$227.52', line: true, active: '1Y' });
    for (const [label, asked, years] of [
      ['5Y', 'AAPL 5y 1wk', 5],
      ['All', 'AAPL max 1mo', 30],
      ['6M', 'AAPL 6mo 1d', 0],
    ] as const) {
      const before = finance.chartRequests().length;
      await clickText(app, '.range-btn', label);
      await eventually(
        `a chart request for ${asked}`,
        () => finance.chartRequests().slice(before),
        (asks) => asks.includes(asked),
      );
      const row = await waitForSpan(app, years);
      expect(row).toMatchObject({ active: label, line: true });
    }
    expect(await app.exec(() => JSON.parse(localStorage.getItem('merovale-mc-trackers-v1') ?? '[]')[0].range)).toBe('6m');
  });

  it('a failing and a hung tracker show "feed down (…)" while the others keep their prices', async () => {
    finance.set('NEM', { status: 503 });
    finance.set('GDX', { never: true });
    app = await startWith({
      'merovale-mc-trackers-v1': [
        tracker('NEM', 'Newmont Corporation', 'USD'),
        tracker('GDX', 'VanEck Gold Miners ETF', 'USD'),
        tracker('^FTSE', 'FTSE 100', 'GBP'),
        tracker('NOVN.SW', 'Novartis AG', 'CHF'),
      ],
    });
    // The hung request ends after 20 s; the trackers after it still load.
    const rows = await app.waitFor(() => {
      const items = [...document.querySelectorAll('.mc-item')];
      const texts = items.map((i) => i.querySelector('.mc-item-price-row')?.textContent ?? '');
      return texts.length === 4 && !texts.some((t) => t === 'loading…') ? texts : null;
    }, 60_000);
    expect(rows).toEqual([
      'feed down (HTTP 503 from query1.finance.yahoo.com)',
      'feed down (query1.finance.yahoo.com did not answer within 20 s)',
      '£8285.71▲ £102.29 (+1.25%)',
      '96.40▲ 1.1901 (+1.25%)',
    ]);
    const lines = await app.exec(() => [...document.querySelectorAll('.mc-item')].map((i) => i.querySelector('polyline') !== null));
    expect(lines).toEqual([false, false, true, true]);
  });
});

/** Waits until the first row's sparkline spans about `years` (0: under a year). */
function waitForSpan(a: AppHandle, years: number): Promise<RowText> {
  return eventually(
    `a sparkline over ${years} years`,
    async () => (await a.exec(readRows))[0],
    (row) => {
      const match = row.span?.match(/(\d{4}) – \w+ (\d{4})$/);
      const spanYears = match ? Number(match[2]) - Number(match[1]) : -1;
      return row.line && (years === 0 ? spanYears <= 1 : Math.abs(spanYears - years) <= 1);
    },
  );
}

/** A screenshot of what the page shows now: the next two frames painted first. */
async function shoot(a: AppHandle, name: string) {
  await a.execAsync(() => new Promise((done) => requestAnimationFrame(() => requestAnimationFrame(() => done(true)))));
  await a.screenshot(join(shotDir, `${name}.png`));
}

const shotDir = process.env.MEROVALE_SCREENSHOT_DIR ?? '';

describe.skipIf(shotDir === '')('Mission Creep screenshots', () => {
  it('five trackers in both themes', async () => {
    mkdirSync(shotDir, { recursive: true });
    app = await startWith({
      'merovale-mc-trackers-v1': [
        tracker('AAPL', 'Apple Inc.', 'USD'),
        tracker('VWRP.L', 'Vanguard FTSE All-World UCITS ETF USD Accumulation', 'GBp', '5y'),
        tracker('^FTSE', 'FTSE 100', 'GBP', '6m'),
        tracker('NOVN.SW', 'Novartis AG', 'CHF', 'all'),
        tracker('NEM', 'Newmont Corporation', 'USD'),
      ],
    });
    finance.set('NEM', { status: 503 });
    await app.waitFor(
      () =>
        document.querySelectorAll('.mc-item-price').length === 4 &&
        document.querySelector('.mc-pending')?.textContent?.startsWith('feed down'),
    );
    for (const theme of ['dark', 'light']) {
      await app.exec((t: string) => {
        localStorage.setItem('merovale.appearance.theme', t);
        window.dispatchEvent(new Event('focus'));
      }, theme);
      await app.waitFor(`return document.documentElement.getAttribute('data-theme') === '${theme}'`);
      await windowFitsPage(app);
      await shoot(app, `mission-creep-${theme}`);
    }
    // The forms, in the light theme that is on now.
    await clickText(app, '.mc-btn', '＋ add');
    await addSymbol(app, 'gold mining');
    await app.waitFor(() => document.querySelector('.mc-suggestion') !== null);
    await shoot(app, 'mission-creep-suggestions-light');
    await clickText(app, '.mc-btn', '⚙');
    await app.exec(() => {
      const select = document.querySelector<HTMLSelectElement>('.mc-config select')!;
      Object.getOwnPropertyDescriptor(HTMLSelectElement.prototype, 'value')!.set!.call(select, 'custom');
      select.dispatchEvent(new Event('change', { bubbles: true }));
    });
    await app.waitFor(() => document.querySelectorAll('.mc-pending').length === 5);
    await shoot(app, 'mission-creep-source-light');
  });
});
