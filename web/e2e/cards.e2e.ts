// The gold and silver cards in the real application, with the fixture server
// playing the spot and exchange-rate services.

import { join } from 'node:path';
import { afterAll, afterEach, beforeAll, describe, expect, it } from 'vitest';
import { shotDir } from './harness/shots';
import { startApp, type AppHandle } from './harness/app';
import { appNetworkEnv, startFixtureServer, type FixtureServer } from './harness/fixture-server';
import { feedFixture, type FeedFixture } from './fixtures/feeds';
import { seedSpotArchives } from './fixtures/spot-archive';

interface CardText {
  price: string | null;
  gbpRow: string | null;
  gbpRowClass: string | null;
  gbpRowTitle: string | null;
  intrinsic: string | null;
  pending: string | null;
}

function readCards(): Record<'gold' | 'silver', CardText> {
  const read = (card: Element | null) => {
    const text = (sel: string) => card?.querySelector(sel)?.textContent ?? null;
    return {
      price: text('.price'),
      gbpRow: text('.gbp-row'),
      gbpRowClass: card?.querySelector('.gbp-row')?.className ?? null,
      gbpRowTitle: card?.querySelector('.gbp-row')?.getAttribute('title') ?? null,
      intrinsic: text('.intrinsic-row'),
      pending: text('.pending'),
    };
  };
  return { gold: read(document.querySelector('.card-gold')), silver: read(document.querySelector('.card-silver')) };
}

function readDots(): Record<string, { down: boolean; title: string | null }> {
  const out: Record<string, { down: boolean; title: string | null }> = {};
  for (const item of document.querySelectorAll('.status-bar .status-item')) {
    out[item.textContent ?? ''] = { down: item.querySelector('.dot-down') !== null, title: item.getAttribute('title') };
  }
  return out;
}

/** Starts the app, puts the currencies in storage and reloads, so the first render already uses them. */
async function startWithPounds(server: FixtureServer): Promise<AppHandle> {
  const app = await startApp({ env: appNetworkEnv(server) });
  await app.exec(() => {
    localStorage.clear();
    localStorage.setItem('merovale-currency-v1', JSON.stringify({ app: 'GBP', ounce: 'GBP' }));
  });
  await app.session.navigate('merovale://app/index.html');
  await app.waitFor(() => document.querySelector('.card-gold') !== null);
  return app;
}

let server: FixtureServer;
let feeds: FeedFixture;
let app: AppHandle | undefined;

beforeAll(async () => {
  feeds = feedFixture();
  server = await startFixtureServer([
    ...feeds.routes,
    { host: '127.0.0.1', path: '/lt-gold', reply: () => ({ json: monthlyChart(1000) }) },
  ]);
});

/** Twelve years of monthly closes in the finance chart form, rising to the spot price. */
function monthlyChart(first: number) {
  const months = 144;
  const now = Math.floor(Date.now() / 1000);
  const timestamp = Array.from({ length: months }, (_, i) => now - (months - i) * 30 * 86_400);
  const close = timestamp.map((_, i) => first + ((2345.6 - first) * i) / (months - 1) + 40 * Math.sin(i / 5));
  return { chart: { result: [{ timestamp, indicators: { quote: [{ close }] } }] } };
}

afterEach(async () => {
  await app?.stop();
  app = undefined;
  feeds.reset();
});

afterAll(async () => {
  await server?.close();
});

describe('metal cards', () => {
  it('show the headline, per-gram prices, the day change and the sovereign value in pounds', async () => {
    app = await startWithPounds(server);
    // The change shows once the day's first reading has been taken.
    await app.waitFor(() => document.querySelector('.card-gold .gbp-pct') !== null);
    const cards = await app.exec(readCards);
    // 2,345.60 USD an ounce at 0.79 GBP per USD.
    expect(cards.gold.price).toBe('£1,853.02/oz');
    expect(cards.gold.gbpRow).toBe('£59.58 /g+0.00%?');
    expect(cards.gold.gbpRowClass).toBe('gbp-row');
    expect(cards.gold.gbpRowTitle).toMatch(/^Unchanged so far today — today's first reading was £59\.58 \/g at \d\d:\d\d$/);
    expect(cards.gold.intrinsic).toBe('Sovereign intrinsic £436.24');
    expect(cards.silver.price).toBe('£22.00/oz');
    expect(cards.silver.gbpRow).toBe('£0.71 /g+0.00%?');
    expect(cards.silver.intrinsic).toBe('£22.00 /oz');
    const stored = await app.exec(() => JSON.parse(localStorage.getItem('merovale-session-open-v1') ?? 'null'));
    expect(stored.gold.gbpPerG).toBeCloseTo(59.5761, 4);
  });

  it('keep a price whose feed fails after a success, with a red dot carrying the error', async () => {
    app = await startWithPounds(server);
    await app.waitFor(() => document.querySelector('.card-gold .gbp-row') !== null);
    feeds.set('price', { status: 503 });
    const refreshes = server.requestsTo('api.gold-api.com', '/price/XAU').length;
    await app.exec(() => (document.querySelector('button[title="Refresh now"]') as HTMLButtonElement).click());
    await app.waitFor(() => document.querySelector('.status-bar .dot-down') !== null);
    expect(server.requestsTo('api.gold-api.com', '/price/XAU').length).toBeGreaterThan(refreshes);
    const dots = await app.exec(readDots);
    expect(dots.Gold).toEqual({ down: true, title: 'HttpError: HTTP 503 from api.gold-api.com' });
    expect(dots.Silver).toEqual({ down: true, title: 'HttpError: HTTP 503 from api.gold-api.com' });
    expect(dots.FX).toEqual({ down: false, title: 'OK' });
    const cards = await app.exec(readCards);
    expect(cards.gold.price).toBe('£1,853.02/oz');
    expect(cards.silver.intrinsic).toBe('£22.00 /oz');
    expect(cards.gold.pending).toBeNull();
  });

  it('show "feed down" when every feed fails on the first refresh', async () => {
    feeds.set('price', { status: 503 });
    feeds.set('frankfurter', { status: 500 });
    app = await startWithPounds(server);
    await app.waitFor(
      () =>
        document.querySelectorAll('.card-gold .pending, .card-silver .pending').length === 2 &&
        document.querySelector('.status-bar .updated') !== null,
    );
    const cards = await app.exec(readCards);
    expect(cards.gold.pending).toBe('feed down');
    expect(cards.silver.pending).toBe('feed down');
    expect(cards.gold.price).toBeNull();
    const dots = await app.exec(readDots);
    expect(dots.FX).toEqual({ down: true, title: 'HttpError: HTTP 500 from api.frankfurter.app' });
  });
});

describe('metal card extras', () => {
  it('ask once per metal at start for the 24-hour summary and the monthly history, though the first refresh lands meanwhile', async () => {
    // The summary answers slowly, so the card's ask at its first drawing is still
    // open when the first refresh lands and the card asks again.
    app = await startApp({ env: appNetworkEnv(server) });
    await app.exec((apiKey: string) => {
      localStorage.clear();
      localStorage.setItem('merovale-currency-v1', JSON.stringify({ app: 'GBP', ounce: 'GBP' }));
      localStorage.setItem('merovale-sources-v1', JSON.stringify({ goldLt: { provider: 'gold-api-history', apiKey } }));
      localStorage.setItem('merovale-lt-range-gold-v1', '24h');
    }, feeds.apiKey);
    // The page that wrote the store may still ask with it on its way out, so it
    // goes first; only the requests of the page started on that store count.
    await app.session.navigate('about:blank');
    feeds.reset();
    feeds.set('ohlc', { delayMs: 1500 });
    server.requests.length = 0;
    await app.session.navigate('merovale://app/index.html');
    await app.waitFor(
      () =>
        document.querySelector('.status-bar .updated') !== null &&
        document.querySelector('.card-gold [title^="Last 24 hours"]') !== null &&
        document.querySelector('.card-gold .range-btn.active')?.textContent === '24H',
    );
    const gets = (path: string) =>
      server
        .requestsTo('api.gold-api.com', path)
        .filter((r) => r.method === 'GET')
        .map((r) => r.query.get('symbol') ?? 'XAU');
    expect(gets('/ohlc/XAU')).toEqual(['XAU']);
    expect(gets('/history')).toEqual(['XAU']);
  });

  it('draw the intraday candles with a bridge, the long-term corner and the preferred dealer chip', async () => {
    // Seeded while the spot feed fails, so the first page saves nothing over the
    // seed; WebDriver's views keep storage in memory, so the page is reloaded
    // rather than the app restarted.
    feeds.set('price', { status: 503 });
    app = await startApp({ env: appNetworkEnv(server) });
    const readAt = Date.now() - 3_600_000;
    await app.exec(
      (port: number, at: number) => {
        localStorage.clear();
        localStorage.setItem('merovale-currency-v1', JSON.stringify({ app: 'GBP', ounce: 'GBP' }));
        localStorage.setItem(
          'merovale-sources-v1',
          JSON.stringify({ goldLt: { provider: 'custom', customUrl: `https://127.0.0.1:${port}/lt-gold` } }),
        );
        const row = (id: number, label: string, metal: string, type: string, gbp: number, alertGbp: number | null) => ({
          id,
          label,
          url: 'https://dealer.example/p',
          metal,
          type,
          grams: null,
          price: { gbp, at, method: 'jsonld' },
          alertGbp,
          alertDismissed: false,
          fav: true,
        });
        localStorage.setItem(
          'merovale-dealers-v1',
          JSON.stringify([row(1, 'Royal Mint', 'gold', 'sov', 480, 500), row(2, 'Silver Shop', 'silver', 'britannia', 31.5, null)]),
        );
      },
      server.httpsPort,
      readAt,
    );
    await seedSpotArchives(app, {
      gold: {
        runs: [
          { count: 60, endMinutesAgo: 300 },
          { count: 50, endMinutesAgo: 5 },
        ],
        base: 2340,
      },
      silver: { runs: [{ count: 100, endMinutesAgo: 5 }], base: 27.8 },
    });
    feeds.reset();
    await app.session.navigate('merovale://app/index.html');
    await app
      .waitFor(
        () =>
          document.querySelector('.card-gold .longterm-svg polyline') !== null && document.querySelector('.card-gold .gbp-row') !== null,
      )
      .catch(async (e: unknown) => {
        const state = await app!.exec(() => document.querySelector('.app')?.outerHTML.slice(0, 6000));
        throw new Error(`${String(e)}\n${state}`);
      });
    const view = await app.exec(() => {
      const gold = document.querySelector('.card-gold')!;
      const silver = document.querySelector('.card-silver')!;
      const text = (root: Element, sel: string) => root.querySelector(sel)?.textContent ?? null;
      return {
        goldCandles: gold.querySelectorAll('g.candle').length,
        goldBridges: gold.querySelectorAll('.chart-bridge').length,
        goldSpan: text(gold, '.chart-span'),
        goldHigh: text(gold, '.chart-hi'),
        silverBridges: silver.querySelectorAll('.chart-bridge').length,
        silverSpan: text(silver, '.chart-span'),
        ranges: [...gold.querySelectorAll('.range-btn')].map((b) => b.textContent),
        activeRange: text(gold, '.range-btn.active'),
        longTermPct: text(gold, '.longterm-pct'),
        silverCorner: silver.querySelector('.card-topright') !== null,
        chipPrice: text(gold, '.fav-dealer-price'),
        chipClass: gold.querySelector('.fav-dealer-price')?.className ?? null,
        chipTitle: gold.querySelector('.fav-dealer')?.getAttribute('title') ?? null,
        silverChipTitle: silver.querySelector('.fav-dealer')?.getAttribute('title') ?? null,
      };
    });
    expect(view.goldBridges).toBe(1);
    expect(view.goldCandles).toBeGreaterThan(10);
    expect(view.goldSpan).toMatch(/ · gaps$/);
    expect(view.goldHigh).toMatch(/^H £[\d,]+\.\d\d$/);
    expect(view.silverBridges).toBe(0);
    expect(view.silverSpan).not.toMatch(/gaps/);
    expect(view.ranges).toEqual(['6M', '1Y', '5Y', '10Y', '20Y', 'All']);
    expect(view.activeRange).toBe('10Y');
    expect(view.longTermPct).toMatch(/^\+\d+%$/);
    expect(view.silverCorner).toBe(false);
    expect(view.chipPrice).toBe('£480.00');
    expect(view.chipClass).toBe('fav-dealer-price dealer-alert');
    expect(view.chipTitle).toBe('At or below your £500.00 alarm — click to stop flashing');
    expect(view.silverChipTitle).toMatch(/^Silver Shop · 1oz Britannia — your preferred silver dealer, read \d\d\/\d\d, \d\d:\d\d$/);

    if (shotDir !== '') {
      for (const theme of ['dark', 'light']) {
        await app.exec((t: string) => document.documentElement.setAttribute('data-theme', t), theme);
        await app.screenshot(join(shotDir, `cards-${theme}.png`));
      }
    }

    await app.exec(() => (document.querySelector('.card-gold .fav-dealer') as HTMLElement).click());
    await app.waitFor(() => document.querySelector('.card-gold .dealer-alert') === null);
    const stored = await app.exec(() => JSON.parse(localStorage.getItem('merovale-dealers-v1') ?? '[]'));
    expect(stored[0].alertDismissed).toBe(true);

    await app.exec(() => (document.querySelector('.card-gold .range-btn:last-child') as HTMLElement).click());
    expect(await app.exec(() => localStorage.getItem('merovale-lt-range-gold-v1'))).toBe('all');
  });
});
