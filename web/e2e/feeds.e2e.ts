// The feed requests in real pages: Chromium (the browser's fetch) and the
// application (the native HTTP client, WebKit's Intl and Date), against the
// fixture server playing Gold API, Swissquote and Frankfurter.

import { afterAll, beforeAll, beforeEach, describe, expect, it } from 'vitest';
import { startApp, type AppHandle } from './harness/app';
import { chromiumHostMap, startChromium, type ChromiumHandle } from './harness/chromium';
import { appNetworkEnv, startFixtureServer, type FixtureServer } from './harness/fixture-server';
import { feedFixture, type FeedFixture } from './fixtures/feeds';
import type { FeedsUnderTest } from './fixtures/feeds-page';
import { pageBundle } from './fixtures/page-bundle';

type Call = <K extends keyof FeedsUnderTest>(
  name: K,
  ...args: Parameters<FeedsUnderTest[K]>
) => Promise<Awaited<ReturnType<FeedsUnderTest[K]>>>;

interface PageUnderTest {
  call: Call;
  clearStorage(): Promise<void>;
}

let feeds: FeedFixture;
let server: FixtureServer;
let bundle: string;

beforeAll(async () => {
  feeds = feedFixture();
  server = await startFixtureServer([
    ...feeds.routes,
    { host: '127.0.0.1', path: '/blank', reply: { text: '<!doctype html><title>feeds</title>', headers: { 'content-type': 'text/html' } } },
    { host: '127.0.0.1', path: '/custom-spot', reply: { json: { chart: { result: [{ meta: { regularMarketPrice: 2222.5 } }] } } } },
  ]);
  bundle = await pageBundle('./feeds-page.ts');
});

afterAll(async () => {
  await server?.close();
});

// Chromium sends a preflight before a request with the key header; only the GETs count.
const gets = (host: string, path: string) => server.requestsTo(host, path).filter((r) => r.method === 'GET');

function feedCases(page: () => PageUnderTest) {
  beforeEach(async () => {
    feeds.reset();
    server.requests.length = 0;
    await page().clearStorage();
  });

  it('reads Gold API spot prices with a JSON accept header', async () => {
    const quote = await page().call('spot', 'XAU', 'gold-api');
    expect(quote).toEqual({ ok: true, value: { usdPerOz: 2345.6, updatedAt: '2024-03-05T14:07:09Z' } });
    const [req] = gets('api.gold-api.com', '/price/XAU');
    expect(req.tls).toBe(true);
    expect(req.headers.accept).toBe('application/json');
  });

  it('reads the Swissquote mid of the first spread profile', async () => {
    expect(await page().call('spot', 'XAG', 'swissquote')).toEqual({
      ok: true,
      value: { usdPerOz: 27.85, updatedAt: '2024-03-05T14:07:09.123Z' },
    });
  });

  it('asks Frankfurter for the sorted distinct codes with one unencoded comma', async () => {
    const fx = await page().call('fx', 'frankfurter', ['GBP', 'USD', 'EUR', 'GBP']);
    expect(fx).toEqual({ ok: true, value: { rates: { EUR: 0.92, GBP: 0.79 }, date: '2024-03-05' } });
    const [req] = gets('api.frankfurter.app', '/v1/latest');
    expect(req.rawHeaders.length).toBeGreaterThan(0);
    expect(req.query.get('symbols')).toBe('EUR,GBP');
    expect(req.query.get('base')).toBe('USD');
  });

  it('turns an error status into "HTTP {status} from {host}", with the port when the URL has one', async () => {
    feeds.set('price', { status: 503 });
    expect(await page().call('spot', 'XAU', 'gold-api')).toEqual({ ok: false, error: 'HttpError: HTTP 503 from api.gold-api.com' });
    const url = `https://127.0.0.1:${server.httpsPort}/missing`;
    expect(await page().call('spot', 'XAU', 'custom', { customUrl: url })).toEqual({
      ok: false,
      error: `HttpError: HTTP 404 from 127.0.0.1:${server.httpsPort}`,
    });
    expect(await page().call('spot', 'XAU', 'custom', { customUrl: `https://127.0.0.1:${server.httpsPort}/custom-spot` })).toEqual({
      ok: true,
      value: { usdPerOz: 2222.5, updatedAt: null },
    });
  });

  it('waits for a slow reply and reports a body that is not JSON', async () => {
    feeds.set('swissquote', { delayMs: 1500 });
    expect(await page().call('spot', 'XAU', 'swissquote')).toMatchObject({ ok: true, value: { usdPerOz: 2345.6 } });
    feeds.set('price', { text: '<html>busy</html>' });
    const reply = await page().call('spot', 'XAU', 'gold-api');
    expect(reply.ok).toBe(false);
    expect(reply.ok ? '' : reply.error).toMatch(/^SyntaxError: /);
  });

  it("a service that never answers is cut off only by the caller's own signal", async () => {
    feeds.set('price', { never: true });
    const reply = await page().call('jsonWithin', 'https://api.gold-api.com/price/XAU?probe=never', 1500);
    expect(reply.ok).toBe(false);
    expect(reply.ok ? '' : reply.error).toMatch(/TimeoutError|AbortError|Request cancel+ed/);
    // The application's own refresh asks for the price too; only this request counts.
    expect(gets('api.gold-api.com', '/price/XAU').filter((r) => r.query.get('probe') === 'never')).toHaveLength(1);
  });

  it('loads the monthly history with the key, and stops and remembers a refused key', async () => {
    const series = await page().call('longTerm', 'goldLt', 'gold-api-history', { apiKey: feeds.apiKey });
    expect(series).toMatchObject({ ok: true });
    const points = series.ok ? (series.value ?? []) : [];
    expect(points.length).toBeGreaterThan(600);
    expect(points[0]).toEqual({ t: Date.UTC(1970, 0, 1), price: expect.any(Number) });
    const [req] = gets('api.gold-api.com', '/history');
    expect([...req.query.keys()]).toEqual(['symbol', 'startTimestamp', 'endTimestamp', 'groupBy', 'aggregation', 'orderBy']);
    expect(req.headers['x-api-key']).toBe(feeds.apiKey);

    server.requests.length = 0;
    const refused = await page().call('longTerm', 'silverLt', 'gold-api-history', { apiKey: 'wrong' });
    expect(refused).toEqual({ ok: false, error: 'HttpError: HTTP 401 from api.gold-api.com' });
    expect(await page().call('longTerm', 'silverLt', 'gold-api-history', { apiKey: 'wrong' })).toEqual(refused);
    expect(gets('api.gold-api.com', '/history')).toHaveLength(1);
  });

  it('reads and caches the 24-hour OHLC', async () => {
    const first = await page().call('ohlc', 'goldLt', { apiKey: feeds.apiKey });
    expect(first).toMatchObject({ ok: true, value: { close: 2345.6, changePct: 2 } });
    expect(await page().call('ohlc', 'goldLt', { apiKey: feeds.apiKey })).toEqual(first);
    expect(gets('api.gold-api.com', '/ohlc/XAU')).toHaveLength(1);
  });

  it('writes money and reads dates the British way', async () => {
    expect(await page().call('money', 1234.5, 'GBP')).toBe('£1,234.50');
    expect(await page().call('money', 1234.5, 'GB')).toBe('1234.50 GB');
    expect(await page().call('symbol', 'GBP')).toBe('£');
    expect(await page().call('deviceCurrency')).toBe('GBP');
    const t = Date.UTC(2024, 2, 5, 14, 7, 9, 123);
    const trip = await page().call('csvRoundTrip', [{ price: 2150.25, time: t }], [{ price: 25, time: t }]);
    expect(trip).toEqual({
      ok: true,
      value: {
        csv: 'Time,Metal,USD per oz\n2024-03-05T14:07:09.123Z,Gold,2150.25\n2024-03-05T14:07:09.123Z,Silver,25',
        back: { gold: [{ price: 2150.25, time: t }], silver: [{ price: 25, time: t }] },
      },
    });
    expect(await page().call('parseCsv', '2024-03-05,Gold,2000\r\n1709647629,silver,24')).toEqual({
      ok: true,
      value: { gold: [{ price: 2000, time: Date.UTC(2024, 2, 5) }], silver: [{ price: 24, time: 1709647629 }] },
    });
  });
}

describe('in Chromium', () => {
  let browser: ChromiumHandle;
  const page: PageUnderTest = {
    call: (async (name: string, ...args: unknown[]) => {
      return browser.page.evaluate(
        ([n, a]) =>
          (window as unknown as { feedsUnderTest: Record<string, (...x: unknown[]) => unknown> }).feedsUnderTest[n as string](
            ...(a as unknown[]),
          ),
        [name, args] as const,
      );
    }) as Call,
    clearStorage: async () => {
      await browser.page.evaluate(() => localStorage.clear());
    },
  };

  beforeAll(async () => {
    browser = await startChromium({ hostMap: chromiumHostMap(server) });
    await browser.page.goto(`${server.httpUrl}/blank`);
    await browser.page.evaluate(bundle);
  });
  afterAll(async () => {
    await browser?.close();
  });

  feedCases(() => page);
});

describe('in the application', () => {
  let app: AppHandle;
  const page: PageUnderTest = {
    call: (async (name: string, ...args: unknown[]) =>
      app.execAsync(
        (n: string, a: unknown[]) =>
          (window as unknown as { feedsUnderTest: Record<string, (...x: unknown[]) => unknown> }).feedsUnderTest[n](...a),
        name,
        args,
      )) as Call,
    clearStorage: async () => {
      await app.exec(() => localStorage.clear());
    },
  };

  beforeAll(async () => {
    app = await startApp({ env: appNetworkEnv(server) });
    await app.exec(bundle);
  });
  afterAll(async () => {
    await app?.stop();
  });

  feedCases(() => page);
});
