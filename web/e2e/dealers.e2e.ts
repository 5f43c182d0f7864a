// One dealer row priced in the real application: the direct fetch through the
// native HTTP client, then the hidden browser view, against dealer pages
// served from 127.0.0.1. The checks start together and are read one by one,
// so the browser view's waits overlap.
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { startApp, type AppHandle } from './harness/app';
import { startChromium } from './harness/chromium';
import { appNetworkEnv, startFixtureServer, type FixtureServer, type Reply } from './harness/fixture-server';
import type { DealersUnderTest } from './fixtures/dealers-page';
import { pageBundle } from './fixtures/page-bundle';
import type { DealerPrice, DealerRow } from '../src/domain/dealer-rows';
import { dealerRow } from '../src/testing/dealer-row';

type Outcome = ReturnType<DealersUnderTest['outcome']>;

const offer = `<script type="application/ld+json">{"@context": "https://schema.org", "@type": "Product", "name": "Gold Sovereign",
  "offers": {"@type": "Offer", "price": "612.40", "priceCurrency": "GBP"}}</script>`;
const page = (body: string, head = offer) =>
  `<!doctype html><html><head><meta charset="utf-8"><title>Gold Sovereign</title>${head}</head><body>${body}</body></html>`;
const html = (text: string, status = 200): Reply => ({ status, text, headers: { 'content-type': 'text/html; charset=utf-8' } });

// The price is written by a script, so the fetched HTML shows none.
const scriptWritten = page(`<h1>Gold Sovereign</h1><p id="price">Loading…</p>
<script>setTimeout(() => { document.getElementById('price').textContent = 'Buy one: \\u00a3' + (61240 / 100).toFixed(2); }, 300);</script>`);
const shown = page('<h1>Gold Sovereign</h1><p>Buy one: £612.40</p>');
// A page that reports every script it runs and everything it loads to the fixture server.
const beacons = (base: string, tag: string) => {
  const at = `${base}/beacon-${tag}`;
  return page(
    `<h1>Gold Sovereign</h1>
<p>Buy one: £612.40</p><img src="${at}-img" onerror="fetch('${at}-onerror')">
<iframe src="${at}-frame"></iframe><video poster="${at}-poster"></video><object data="${at}-object"></object>
<script src="${at}-script"></script><script>fetch('${at}-inline');</script>`,
    `${offer}<link rel="stylesheet" href="${at}-css"><style>body { background: url(${at}-style) }</style>`,
  );
};

// Turned away until the page's own script has set its cookie and reloaded.
const challenge = page(`<p>Checking your browser…</p><script>document.cookie = 'passed=1; path=/'; location.reload();</script>`, '');
const neverPriced = page('<h1>Silver Bar</h1><p>Price on request</p>', '');

const rowFor = (path: string, port: number) => dealerRow({ url: `http://127.0.0.1:${port}${path}` });
// £612.40 is 4.6 % over melt at £80 a gram.
const gbpPerG = 80;

let server: FixtureServer;
let app: AppHandle;
const outcomes = new Map<string, Promise<Outcome>>();
let bundle: string;
const beaconPaths = (tag: string) => server.requests.map((r) => r.path).filter((p) => p.startsWith(`/beacon-${tag}`));

async function start(id: string, path: string) {
  await app.exec(
    (id: string, row: DealerRow, perGram: number) =>
      (window as unknown as { dealersUnderTest: DealersUnderTest }).dealersUnderTest.start(id, row, perGram),
    id,
    rowFor(path, server.httpPort),
    gbpPerG,
  );
  const settled = app.waitFor(`return window.dealersUnderTest.outcome(${JSON.stringify(id)})`, 90_000) as Promise<Outcome>;
  settled.catch(() => undefined); // reported by the test that reads it
  outcomes.set(id, settled);
}

beforeAll(async () => {
  server = await startFixtureServer([
    { path: '/shown.html', reply: html(shown) },
    { path: '/script-written.html', reply: html(scriptWritten) },
    { path: '/guarded.html', reply: (req) => (/(^|;\s*)passed=1/.test(req.headers.cookie ?? '') ? html(shown) : html(challenge, 403)) },
    { path: '/never-priced.html', reply: html(neverPriced) },
    { path: '/blank', reply: html('<!doctype html><title>dealers</title><body></body>') },
  ]);
  bundle = await pageBundle('./dealers-page.ts');
  app = await startApp({ env: appNetworkEnv(server) });
  await app.exec(bundle);
  for (const name of ['shown', 'script-written', 'guarded', 'never-priced']) await start(name, `/${name}.html`);
}, 120_000);

afterAll(async () => {
  await app?.stop();
  await server?.close();
});

const priced = (method: DealerPrice['method']) => ({ ok: true, price: { gbp: 612.4, at: expect.any(Number) as unknown, method } });

describe('readDealerPrice in the application', () => {
  it('prices a page that shows its structured-data price from the fetch alone', async () => {
    expect(await outcomes.get('shown'), app.output()).toEqual(priced('jsonld'));
    const requests = server.requests.filter((r) => r.path === '/shown.html');
    // One request: the browser view was never opened.
    expect(requests).toHaveLength(1);
    expect(requests[0].headers.accept).toBe('text/html,application/xhtml+xml');
    expect(requests[0].headers['user-agent']).toMatch(/Version\/17\.4 Safari\/605\.1\.15$/);
  });

  it('reads a price that only a script writes through the browser view', async () => {
    expect(await outcomes.get('script-written'), app.output()).toEqual(priced('web'));
  });

  it('reads a page that turns the fetch away until a cookie is set through the browser view', async () => {
    expect(await outcomes.get('guarded'), app.output()).toEqual(priced('web'));
    const statuses = server.requests.filter((r) => r.path === '/guarded.html').map((r) => /passed=1/.test(r.headers.cookie ?? ''));
    expect(statuses.slice(0, 2)).toEqual([false, false]);
    expect(statuses).toContain(true);
  });

  it('ends a page that never shows a price with the combined message', async () => {
    expect(await outcomes.get('never-priced'), app.output()).toEqual({
      ok: false,
      isError: true,
      message:
        "No £ prices in the page's HTML — they are likely built by JavaScript, and the browser view saw no £ prices on the rendered page — enter the price manually",
    });
  }, 90_000);
});

describe("reading a page inertly, in a browser without the application's content policy", () => {
  it('runs nothing and loads nothing, where a live document of the same page does both', async () => {
    const browser = await startChromium();
    try {
      await browser.page.goto(`${server.httpUrl}/blank`);
      await browser.page.evaluate(bundle);
      const visible = await browser.page.evaluate(
        (html: string) => (window as unknown as { dealersUnderTest: DealersUnderTest }).dealersUnderTest.visibleText(html),
        beacons(server.httpUrl, 'inert'),
      );
      expect(visible).toBe('Gold Sovereign Buy one: £612.40');
      // The same page in a live frame: its loads show the server would have seen the inert read's.
      await browser.page.evaluate(
        (html: string) => {
          const frame = document.createElement('iframe');
          frame.srcdoc = html;
          document.body.append(frame);
        },
        beacons(server.httpUrl, 'live'),
      );
      await expect
        .poll(() => beaconPaths('live'), { timeout: 15_000 })
        .toEqual(expect.arrayContaining(['/beacon-live-img', '/beacon-live-inline']));
      expect(beaconPaths('inert')).toEqual([]);
    } finally {
      await browser.close();
    }
  });
});
