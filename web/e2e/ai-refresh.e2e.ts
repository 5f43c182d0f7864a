// A refresh in the real application that fails over to the AI for gold.
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { startApp, type AppHandle } from './harness/app';
import { appNetworkEnv, outsideHosts, startFixtureServer, type FixtureServer } from './harness/fixture-server';
import { recordedPrices } from './fixtures/spot-archive';
import { anthropicRoute, compatibleRoute, fallbackPageRoute, goldPriceHtml, openAiRoute, promptOf } from './fixtures/ai';

const pageHost = 'prices.example';

let server: FixtureServer;
let app: AppHandle;

interface Stored {
  sources: unknown;
  ai: unknown;
  currency: unknown;
}

/** Starts the app, stores the settings and reloads, then waits for the first refresh to end. */
async function startWithStorage(fixtures: FixtureServer, stored: Stored, dbus: 'shared' | 'private'): Promise<AppHandle> {
  const started = await startApp({ env: appNetworkEnv(fixtures, [...outsideHosts, pageHost]), dbus });
  await started.exec((json: string) => {
    const values = JSON.parse(json) as Record<string, unknown>;
    localStorage.setItem('merovale-sources-v1', JSON.stringify(values.sources));
    localStorage.setItem('merovale-ai-v1', JSON.stringify(values.ai));
    localStorage.setItem('merovale-currency-v1', JSON.stringify(values.currency));
    (window as { beforeReload?: boolean }).beforeReload = true;
    location.reload();
  }, JSON.stringify(stored));
  await started.waitFor(
    () => !(window as { beforeReload?: boolean }).beforeReload && document.querySelector('.status-bar .updated') !== null,
    30_000,
  );
  return started;
}

beforeAll(async () => {
  server = await startFixtureServer(
    [
      { host: 'api.gold-api.com', path: '/price/XAU', reply: { status: 503, text: 'down for maintenance' } },
      { host: 'api.gold-api.com', path: '/price/XAG', reply: { json: { price: 30.5, updatedAt: '2024-03-05T09:00:00Z' } } },
      { host: 'api.frankfurter.app', path: '/v1/latest', reply: { json: { date: '2024-03-05', rates: { GBP: 0.79 } } } },
      fallbackPageRoute(pageHost, '/gold', goldPriceHtml),
      anthropicRoute('Here it is:\n```json\n{"usd_per_oz": 2412.3}\n```'),
      openAiRoute('{"usd_per_oz": 2413.5}'),
    ],
    { extraNames: [pageHost] },
  );
  const sources = { gold: { provider: 'gold-api', customUrl: '', aiUrl: `https://${pageHost}/gold`, apiKey: '' } };
  // A key in the stored settings is how an older version kept it: the app moves it to the credential store.
  const ai = { provider: 'claude', apiKey: 'sk-ant-fixture', model: '', baseUrl: 'http://localhost:1234/v1' };
  // The shared bus has the unlocked test keyring the credential store writes to.
  app = await startWithStorage(server, { sources, ai, currency: { app: 'GBP', ounce: 'USD' } }, 'shared');
}, 120_000);

afterAll(async () => {
  await app?.stop();
  await server?.close();
});

describe('a refresh with the gold feed down', () => {
  it('shows the AI reading on a green gold dot', async () => {
    const dots = await app.exec(() =>
      Array.from(document.querySelectorAll('.status-bar .status-item')).map((el) => [el.textContent, el.getAttribute('title')]),
    );
    expect(dots, app.output()).toEqual([
      ['Gold', 'OK'],
      ['Silver', 'OK'],
      ['FX', 'OK'],
    ]);
    const card = await app.exec(() => {
      const gold = document.querySelector('.card-gold');
      return gold ? { price: gold.querySelector('.price')?.textContent ?? '', ai: gold.querySelector('.ai-tag') !== null } : null;
    });
    expect(card).toEqual({ price: expect.stringContaining('2,412.30') as unknown, ai: true });
  });

  it('asked the page and then the Messages API with its four headers in order', () => {
    expect(server.requestsTo('api.gold-api.com', '/price/XAU').length).toBeGreaterThanOrEqual(1);
    expect(server.requestsTo(pageHost, '/gold')).toHaveLength(1);
    const [request] = server.requestsTo('api.anthropic.com', '/v1/messages');
    expect(request.method).toBe('POST');
    const names = ['content-type', 'x-api-key', 'anthropic-version', 'anthropic-dangerous-direct-browser-access'];
    const sent = request.rawHeaders.filter(([name]) => names.includes(name.toLowerCase()));
    expect(sent.map(([name, value]) => [name.toLowerCase(), value])).toEqual([
      ['content-type', 'application/json'],
      ['x-api-key', 'sk-ant-fixture'],
      ['anthropic-version', '2023-06-01'],
      ['anthropic-dangerous-direct-browser-access', 'true'],
    ]);
    const prompt = promptOf(request);
    expect(prompt).toContain('PAGE TEXT:\nGold price today Gold spot: $2,412.30 per troy ounce Updated a minute ago.\n');
    expect(prompt).toContain('Question: the current spot price of one troy ounce of gold in US dollars (USD)');
    expect(prompt).not.toContain('tracker');
  });

  it('appends the AI reading to the spot-price record', async () => {
    // The record is written to IndexedDB in the background.
    let prices: number[] = [];
    for (let tries = 0; tries < 50 && !prices.includes(2412.3); tries += 1) {
      prices = await recordedPrices(app, 'gold');
      if (!prices.includes(2412.3)) await new Promise((resolve) => setTimeout(resolve, 100));
    }
    expect(prices).toContain(2412.3);
  });

  it('keeps the key out of local storage', async () => {
    const stored = await app.exec(() => localStorage.getItem('merovale-ai-v1'));
    expect(stored).not.toContain('sk-ant-fixture');
  });

  it('never sends the Claude key to OpenAI after the provider is switched', async () => {
    const goldDot = () => app.exec(() => document.querySelector('.status-bar .status-item')?.getAttribute('title') ?? '');
    const refreshWith = (ai: string) =>
      app.exec((a: string) => {
        localStorage.setItem('merovale-ai-v1', a);
        (document.querySelector('button[title="Refresh now"]') as HTMLButtonElement).click();
      }, ai);

    await refreshWith(JSON.stringify({ provider: 'openai', model: '', baseUrl: 'http://localhost:1234/v1' }));
    await app.waitFor(() => document.querySelector('.status-bar .status-item:first-child .dot-down') !== null);
    expect(await goldDot()).toBe("Error: Add your AI provider's API key in ⚙ Data Sources");
    expect(server.requestsTo('api.openai.com')).toEqual([]);

    await refreshWith(JSON.stringify({ provider: 'openai', apiKey: 'sk-openai-fixture', model: '', baseUrl: 'http://localhost:1234/v1' }));
    await app.waitFor(() => document.querySelector('.status-bar .status-item:first-child .dot-up') !== null);
    const [request] = server.requestsTo('api.openai.com', '/v1/chat/completions');
    expect(request.headers.authorization).toBe('Bearer sk-openai-fixture');
    expect(request.headers['x-api-key']).toBeUndefined();
    expect(JSON.parse(request.text)).toMatchObject({ model: 'gpt-4o-mini' });
    expect(request.text).not.toContain('temperature');
    expect(await app.exec(() => document.querySelector('.card-gold .price')?.textContent ?? '')).toContain('2,413.50');
  });
});

describe('the exchange-rate feed failing over to a compatible server on this machine', () => {
  let fxServer: FixtureServer;
  let fxApp: AppHandle;

  beforeAll(async () => {
    fxServer = await startFixtureServer(
      [
        { host: 'api.gold-api.com', path: '/price/XAU', reply: { json: { price: 2000 } } },
        { host: 'api.gold-api.com', path: '/price/XAG', reply: { json: { price: 25 } } },
        { host: 'api.frankfurter.app', path: '/v1/latest', reply: { json: { date: '2024-03-05', rates: { EUR: 0.92, GBP: 0.79 } } } },
        fallbackPageRoute(pageHost, '/eur', '<html><body><p>1 USD = 0.95 EUR</p></body></html>'),
        compatibleRoute('{"rate": 0.95}'),
      ],
      { extraNames: [pageHost] },
    );
    const sources = { fx: { provider: 'frankfurter', customUrl: '', aiUrl: `https://${pageHost}/eur`, apiKey: '' } };
    const ai = { provider: 'compatible', model: 'qwen-test', baseUrl: `http://localhost:${fxServer.httpPort}/v1/` };
    fxApp = await startWithStorage(fxServer, { sources, ai, currency: { app: 'EUR', ounce: 'USD' } }, 'private');
  }, 120_000);

  afterAll(async () => {
    await fxApp?.stop();
    await fxServer?.close();
  });

  it('keeps the pound rate under the AI rate and marks the dot "FX·AI"', async () => {
    const fxDot = () =>
      fxApp.exec(() => {
        const dot = Array.from(document.querySelectorAll('.status-bar .status-item')).find((el) => el.textContent?.startsWith('FX'));
        return dot ? [dot.textContent, dot.getAttribute('title')] : null;
      });
    expect(await fxDot(), fxApp.output()).toEqual(['FX', 'OK']);
    await fxApp.waitFor(() => document.querySelector('.card-gold .gbp-pct') !== null);

    fxServer.route({ host: 'api.frankfurter.app', path: '/v1/latest', reply: { status: 503, text: 'down' } });
    await fxApp.exec(() => (document.querySelector('button[title="Refresh now"]') as HTMLButtonElement).click());
    await fxApp.waitFor(() => document.querySelector('.status-bar')?.textContent?.includes('FX·AI'));
    expect(await fxDot()).toEqual(['FX·AI', 'OK']);
    // The day's change is worked out in pounds: it still shows, so the pound rate was kept.
    expect(await fxApp.exec(() => document.querySelector('.card-gold .gbp-pct') !== null)).toBe(true);
    expect(await fxApp.exec(() => document.querySelector('.card-gold .gbp-row')?.textContent ?? '')).toContain('€61.09');

    const [request] = fxServer.requestsTo('localhost', '/v1/chat/completions');
    expect(request.tls).toBe(false);
    expect(request.headers.authorization).toBeUndefined();
    expect(JSON.parse(request.text)).toMatchObject({ model: 'qwen-test', temperature: 0 });
    expect(promptOf(request)).toContain('Question: how many EUR equal 1 US dollar (USD) at the current exchange rate');
  });

  it('never posts the page text over plain HTTP to another machine', async () => {
    const before = fxServer.requests.length;
    await fxApp.exec(() => {
      localStorage.setItem(
        'merovale-ai-v1',
        JSON.stringify({ provider: 'compatible', model: 'qwen-test', apiKey: '', baseUrl: 'http://prices.example/v1' }),
      );
      (document.querySelector('button[title="Refresh now"]') as HTMLButtonElement).click();
    });
    await fxApp.waitFor(() => document.querySelector('.status-bar .dot-down') !== null);
    const [label, title] = await fxApp.exec(() => {
      const dot = document.querySelector('.status-bar .dot-down')?.parentElement;
      return [dot?.textContent ?? '', dot?.getAttribute('title') ?? ''];
    });
    expect(label).toBe('FX·AI');
    expect(title).toContain('http://prices.example/v1/chat/completions');
    expect(fxServer.requests.slice(before).filter((r) => r.path === '/v1/chat/completions')).toEqual([]);
  });
});
