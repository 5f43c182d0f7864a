// A feed host that never answers, and an AI fallback that reads an absurd
// price, in the real application: neither may hold the cards back or reach
// the spot-price record.
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { startApp, type AppHandle } from './harness/app';
import { appNetworkEnv, outsideHosts, startFixtureServer, type FixtureServer } from './harness/fixture-server';
import { anthropicRoute, fallbackPageRoute, goldPriceHtml } from './fixtures/ai';
import { recordedPrices } from './fixtures/spot-archive';

const historyHost = 'history.example';
const pageHost = 'prices.example';

let server: FixtureServer;
let app: AppHandle;

const dotTitle = (label: string) =>
  app.exec((l: string) => {
    const dot = Array.from(document.querySelectorAll('.status-bar .status-item')).find((el) => el.textContent === l);
    return dot ? { title: dot.getAttribute('title'), down: dot.querySelector('.dot-down') !== null } : null;
  }, label);

const goldPrice = () => app.exec(() => document.querySelector('.card-gold .price')?.textContent ?? null);

const recorded = (metal: 'gold' | 'silver') => recordedPrices(app, metal);

beforeAll(async () => {
  server = await startFixtureServer(
    [
      { host: 'api.gold-api.com', path: '/price/XAU', reply: { json: { price: 2000 } } },
      { host: 'api.gold-api.com', path: '/price/XAG', reply: { json: { price: 25 } } },
      { host: 'api.frankfurter.app', path: '/v1/latest', reply: { json: { date: '2024-03-05', rates: { GBP: 0.79 } } } },
      { host: historyHost, path: '/never', reply: { never: true } },
      fallbackPageRoute(pageHost, '/gold', goldPriceHtml),
      anthropicRoute('{"usd_per_oz": 987654321}'),
    ],
    { extraNames: [historyHost, pageHost] },
  );
  // The shared bus has the unlocked test keyring that the AI key moves to.
  app = await startApp({ env: appNetworkEnv(server, [...outsideHosts, historyHost, pageHost]), dbus: 'shared' });
  await app.exec(
    (history: string, page: string) => {
      const slot = (over: object) => ({ provider: '', customUrl: '', aiUrl: '', apiKey: '', ...over });
      localStorage.setItem(
        'merovale-sources-v1',
        JSON.stringify({
          gold: slot({ provider: 'gold-api', aiUrl: page }),
          goldLt: slot({ provider: 'custom', customUrl: history }),
        }),
      );
      localStorage.setItem('merovale-ai-v1', JSON.stringify({ provider: 'claude', apiKey: 'sk-ant-fixture' }));
      localStorage.setItem('merovale-currency-v1', JSON.stringify({ app: 'GBP', ounce: 'USD' }));
      (window as { beforeReload?: boolean }).beforeReload = true;
      location.reload();
    },
    `https://${historyHost}/never`,
    `https://${pageHost}/gold`,
  );
}, 120_000);

afterAll(async () => {
  await app?.stop();
  await server?.close();
});

describe('a long-term history host that never answers', () => {
  it('lets the cards show their spot prices, with the time-out on a red Gold LT dot', async () => {
    await app.waitFor(
      () => !(window as { beforeReload?: boolean }).beforeReload && document.querySelector('.status-bar .updated') !== null,
      90_000,
    );
    expect(await goldPrice(), app.output()).toBe('US$2,000.00/oz');
    expect(await app.exec(() => document.querySelector('.card-silver .price')?.textContent ?? null)).toBe('US$25.00/oz');
    expect(await dotTitle('Gold LT')).toEqual({ title: `Error: ${historyHost} did not answer within 20 s`, down: true });
    expect(await dotTitle('Gold')).toEqual({ title: 'OK', down: false });
    expect(server.requestsTo(historyHost, '/never')).toHaveLength(1);
  });
});

describe('an AI fallback that reads an absurd gold price', () => {
  it('keeps the last price, turns the gold dot red and records nothing', async () => {
    await app.waitFor(() => document.querySelector('.card-gold .price') !== null);
    server.route({ host: 'api.gold-api.com', path: '/price/XAU', reply: { status: 503, text: 'down' } });
    const before = await recorded('gold');
    expect(before).toContain(2000);
    const silverBefore = (await recorded('silver')).length;

    await app.exec(() => (document.querySelector('button[title="Refresh now"]') as HTMLButtonElement).click());
    await app.waitFor(() => document.querySelector('.status-bar .status-item:first-child .dot-down') !== null);
    expect(await dotTitle('Gold')).toEqual({
      title: 'Error: AI reading US$987,654,321.00/oz is too far from the last price US$2,000.00/oz — not used',
      down: true,
    });
    expect(server.requestsTo('api.anthropic.com', '/v1/messages')).toHaveLength(1);
    expect(await goldPrice()).toBe('US$2,000.00/oz');
    expect(await app.exec(() => document.querySelector('.card-gold .ai-tag') !== null)).toBe(false);

    // The record is written in the background: once the silver sample of the
    // same refresh has arrived, a gold one would have too.
    for (let tries = 0; tries < 100 && (await recorded('silver')).length === silverBefore; tries += 1) {
      await new Promise((resolve) => setTimeout(resolve, 100));
    }
    expect((await recorded('silver')).length).toBeGreaterThan(silverBefore);
    const after = await recorded('gold');
    expect(after).not.toContain(987654321);
    expect(after).toEqual(before);
  });
});
