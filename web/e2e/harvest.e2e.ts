// webview_fetch_page called from the main window's page, against dealer pages
// served from 127.0.0.1. The calls start together and are checked one by one,
// so the slow cases (the 30 s and 45 s limits) overlap.
import { readdirSync, readFileSync } from 'node:fs';
import { join } from 'node:path';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { repoRoot, startApp, type AppHandle } from './harness/app';
import { startFixtureServer, type FixtureServer } from './harness/fixture-server';

const fixtures = join(repoRoot, 'native/tests/fixtures/harvest');

interface Outcome {
  ok: boolean;
  value?: Record<string, unknown>;
  // Not "error": the driver would read a result with that key as its own failure.
  failure?: string;
  keys?: string[];
  ms: number;
}

const ld = (n: number, fill = 'x') => `{"n":"${fill.repeat(Math.max(0, n - 8))}"}`;
const script = (body: string) => `<script type="application/ld+json">${body}</script>`;

// Caps under the first pair, the JSON-LD rules and the quantity-1 rows.
const capsPage = `<!doctype html><html><head><meta charset="utf-8"><title>${'T'.repeat(250)}</title>
${script(ld(30000))}${script(ld(15000))}${script(ld(10000))}${script(ld(100))}
<script>var rows = [{"quantity": 1, "price": {"gbp": 10}}, {"quantity":10,"price":{"gbp":9}},
{"quantity": 1.5, "price": {"gbp": 8}}, {"quantity": 1, "price": {"tier": {"gbp": 7}}},
${Array.from({ length: 25 }, (_, i) => `{"quantity" : 1 , "price" : {"row": ${i}}}`).join(',')}];</script>
</head><body><p>Sovereign £500.00</p><p>${'word '.repeat(12000)}</p></body></html>`;

// Counting: empty blocks do not count toward the 8; a 9th is never sent.
const countPage = `<!doctype html><html><head><meta charset="utf-8"><title>Count</title>
${script(' ')}${Array.from({ length: 10 }, (_, i) => script(`{"block":${i}}`)).join('')}${script('')}
</head><body><p>£1.00</p></body></html>`;

// Its first encoding is far over 400,000 characters: the report is rebuilt smaller.
const shrinkPage = `<!doctype html><html><head><meta charset="utf-8"><title>Big</title>
${script(ld(14000, '€'))}${script(ld(5000, '€'))}
</head><body><p>Price £20.00</p><p>${'€'.repeat(40000)}</p></body></html>`;

// The text cap falls inside a surrogate pair, and the title ends in a lone one.
const surrogatePage = `<!doctype html><html><head><meta charset="utf-8"><title>Cut 💰</title></head>
<body><p>${'a'.repeat(29990)}£1 ${'💰'.repeat(20)}</p>
<script>document.title += ' \\ud83d';</script></body></html>`;

describe('webview_fetch_page', () => {
  let app: AppHandle;
  let server: FixtureServer;
  const calls = new Map<string, Promise<Outcome>>();

  // Starts a call in the page; the page keeps its outcome until asked for it.
  const start = async (id: string, name: string, args: unknown) => {
    await app.exec(
      (id: string, name: string, args: unknown) => {
        const w = window as unknown as { __calls?: Record<string, unknown> };
        w.__calls = w.__calls ?? {};
        const t0 = performance.now();
        window.merovaleBridge!.invoke(name, args).then(
          (value) =>
            (w.__calls![id] = {
              ok: true,
              value,
              // The driver does not keep key order; the page sees it.
              keys: value && typeof value === 'object' ? Object.keys(value) : [],
              ms: performance.now() - t0,
            }),
          (failure: unknown) => (w.__calls![id] = { ok: false, failure, ms: performance.now() - t0 }),
        );
      },
      id,
      name,
      args,
    );
    const settled = app.waitFor(`return (window.__calls || {})[${JSON.stringify(id)}]`, 80_000) as Promise<Outcome>;
    settled.catch(() => undefined); // reported by the test that reads it
    calls.set(id, settled);
  };
  const harvest = (id: string, path: string) => start(id, 'webview_fetch_page', { url: server.httpUrl + path });
  const outcome = (id: string) => calls.get(id)!;

  beforeAll(async () => {
    server = await startFixtureServer([
      ...readdirSync(fixtures).map((f) => ({
        path: `/${f}`,
        reply: { text: readFileSync(join(fixtures, f), 'utf8'), headers: { 'content-type': 'text/html; charset=utf-8' } },
      })),
      ...Object.entries({ caps: capsPage, count: countPage, shrink: shrinkPage, surrogate: surrogatePage }).map(([name, html]) => ({
        path: `/${name}.html`,
        reply: { text: html, headers: { 'content-type': 'text/html; charset=utf-8' } },
      })),
      { path: '/never.html', reply: { never: true } },
    ]);
    app = await startApp();
    // Waiting happens through waitFor, not inside one driver command.
    await harvest('never', '/never.html');
    await harvest('none', '/no-price.html');
    for (const name of [
      'price-at-load',
      'price-late',
      'alert',
      'subframe-forge',
      'no-routes',
      'tamper',
      'caps',
      'count',
      'shrink',
      'surrogate',
    ])
      await harvest(name, `/${name}.html`);
  }, 120_000);

  afterAll(async () => {
    if (process.env.HARVEST_E2E_LOG) console.log(app?.output());
    await app?.stop();
    await server?.close();
  });

  it('reads a page whose price is in its HTML', async () => {
    const r = await outcome('price-at-load');
    expect(r.failure).toBeUndefined();
    expect(r.value).toEqual({
      ok: true,
      reason: 'prices-found',
      url: `${server.httpUrl}/price-at-load.html`,
      title: 'Gold Sovereign (2025) | Test Bullion',
      text: 'Gold Sovereign Buy one: £612.40',
      jsonld: ['{"@type": "Product", "name": "Gold Sovereign", "offers": {"price": "612.40", "priceCurrency": "GBP"}}'],
      qty1: ['"quantity": 1, "price": {"inc_vat": 612.4}'],
    });
    expect(r.keys).toEqual(['ok', 'reason', 'url', 'title', 'text', 'jsonld', 'qty1']);
    // Seen at the first tick (1 s), reported 2.5 s later.
    expect(r.ms).toBeGreaterThanOrEqual(3400);
  });

  it('waits for a price that a script writes after 2 s', async () => {
    const r = await outcome('price-late');
    expect(r.value?.reason).toBe('prices-found');
    expect(r.value?.text).toBe('Britannia £ 2,480.00');
    // The price appears 2 s in and the report waits 2.5 s after it is seen;
    // where the 1 s poll falls beside it is chance.
    expect(r.ms).toBeGreaterThanOrEqual(4500);
  });

  it('is not held up by alert(), confirm() or prompt()', async () => {
    const r = await outcome('alert');
    expect(r.value?.reason).toBe('prices-found');
    expect(r.value?.text).toBe('confirm=false prompt=null Price £31.10');
  });

  it('takes the first "d" of a sentinel navigation, a sub-frame\'s too', async () => {
    const r = await outcome('subframe-forge');
    expect(r.value).toEqual({ forged: 'first' });
  });

  it('gives the dealer page no route to native code', async () => {
    const r = await outcome('no-routes');
    expect(r.value?.text).toMatch(/^reached=\[\] notes=\d+ £1\.00\s*$/);
  });

  it('reports the real page to a page that rewrites the built-ins', async () => {
    const v = (await outcome('tamper')).value!;
    expect([v.title, v.text, v.jsonld]).toEqual(['Real title', 'Real £5.00', ['{"offers": {"price": "5.00"}}']]);
  });

  it('applies the caps: title, JSON-LD total and count, quantity-1 rows', async () => {
    const v = (await outcome('caps')).value!;
    expect((v.title as string).length).toBe(200);
    expect((v.jsonld as string[]).map((b) => b.length)).toEqual([20000, 15000]);
    const rows = v.qty1 as string[];
    expect(rows).toHaveLength(20);
    expect(rows[0]).toBe('"quantity": 1, "price": {"gbp": 10}');
    expect(rows[1]).toBe('"quantity" : 1 , "price" : {"row": 0}');
    expect((v.text as string).length).toBe(30000);
    expect(v.text as string).toMatch(/^Sovereign £500\.00 word word/);

    const count = (await outcome('count')).value!;
    expect(count.jsonld).toEqual(Array.from({ length: 8 }, (_, i) => `{"block":${i}}`));
  });

  it('shrinks a report whose encoding is too long', async () => {
    const v = (await outcome('shrink')).value!;
    expect(v.reason).toBe('prices-found');
    expect((v.text as string).length).toBe(12000);
    expect((v.jsonld as string[]).map((b) => b.length)).toEqual([14000]);
  });

  it('keeps a report readable when a cap falls inside a surrogate pair', async () => {
    const r = await outcome('surrogate');
    expect(r.failure).toBeUndefined();
    const text = r.value!.text as string;
    expect(text.length).toBe(29999);
    expect(text.endsWith('💰'.repeat(3))).toBe(true);
    expect(r.value!.title).toBe('Cut 💰 \ufffd');
  });

  it('reports "timeout-no-prices" after 30 s without a pound price', async () => {
    const r = await outcome('none');
    expect(r.failure).toBeUndefined();
    expect(r.value).toMatchObject({ ok: false, reason: 'timeout-no-prices', title: 'Sold out' });
    expect(r.value?.text).toBe('Price on request: 25.00 GBP £ 5 off your first order');
    expect(r.value?.jsonld).toEqual(['{"@type": "Product", "name": "Silver Bar"}']);
    // After the script's 30 s, well before the command's 45 s.
    expect(r.ms).toBeGreaterThan(30_000);
  }, 90_000);

  it('gives up on a page that never finishes loading after 45 s', async () => {
    const r = await outcome('never');
    expect(r.failure).toBe('The browser view got no price out of the page within 45s');
    // The time-out's answer, never one before the deadline.
    expect(r.ms).toBeGreaterThan(45_000);
  }, 90_000);

  it('answers bad arguments, bad URLs and near-miss names with their messages', async () => {
    const cases: [string, unknown, string][] = [
      [
        'webview_fetch_page',
        {},
        'invalid args `url` for command `webview_fetch_page`: command webview_fetch_page missing required key url',
      ],
      ['webview_fetch_page', { url: 5 }, 'invalid args `url` for command `webview_fetch_page`: invalid type: number, expected a string'],
      ['webview_fetch_page', { url: 'shop.example.com/coin' }, 'Bad dealer URL: relative URL without a base'],
      ['webview_fetch_page', { url: 'ftp://shop.example.com/coin' }, 'Bad dealer URL: not http(s)'],
      ['webview_fetch_page', { url: 'https://:443/' }, 'Bad dealer URL: empty host'],
      ['Webview_fetch_page', { url: 'https://shop.example.com/' }, 'Command Webview_fetch_page not found'],
      ['webview_fetch_page ', { url: 'https://shop.example.com/' }, 'Command webview_fetch_page  not found'],
      ['webview_fetch', { url: 'https://shop.example.com/' }, 'Command webview_fetch not found'],
    ];
    for (const [i, [name, args]] of cases.entries()) await start(`err${i}`, name, args);
    for (const [i, [name, , message]] of cases.entries()) {
      const r = await outcome(`err${i}`);
      expect({ name, failure: r.failure }).toEqual({ name, failure: message });
    }
  });
});
