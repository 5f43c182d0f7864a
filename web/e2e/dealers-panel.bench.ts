// One automatic pass of the Dealers panel over 20 unpriced rows, each page
// served directly by the fixture server after a fixed delay: the pass's wall
// time (first check started to last price shown) against the sum of the
// fixture's own response times. No figure is asserted.
import { afterAll, beforeAll, expect, it } from 'vitest';
import { startApp, type AppHandle } from './harness/app';
import { appNetworkEnv, startFixtureServer, type FixtureServer } from './harness/fixture-server';
import { feedFixture } from './fixtures/feeds';
import type { DealerRow } from '../src/domain/dealer-rows';
import { dealerRow } from '../src/testing/dealer-row';

const rowCount = 20;
const replyDelayMs = 100;
const pageHtml = `<!doctype html><html><head><title>Gold Sovereign</title><script type="application/ld+json">{"@context": "https://schema.org",
"@type": "Product", "name": "Gold Sovereign", "offers": {"@type": "Offer", "price": "480.00", "priceCurrency": "GBP"}}</script></head>
<body><h1>Gold Sovereign</h1><p>Buy one: £480.00</p></body></html>`;

let server: FixtureServer;
let app: AppHandle;

beforeAll(async () => {
  server = await startFixtureServer([
    ...feedFixture().routes,
    {
      host: '127.0.0.1',
      path: /^\/sov-\d+\.html$/,
      reply: { text: pageHtml, delayMs: replyDelayMs, headers: { 'content-type': 'text/html; charset=utf-8' } },
    },
  ]);
  app = await startApp({ env: appNetworkEnv(server) });
}, 120_000);

afterAll(async () => {
  await app?.stop();
  await server?.close();
});

it('times one automatic pass over 20 rows against the pages it reads', async () => {
  const rows: DealerRow[] = Array.from({ length: rowCount }, (_, i) =>
    dealerRow({ id: i + 1, label: `Dealer ${i + 1}`, url: `http://127.0.0.1:${server.httpPort}/sov-${i + 1}.html` }),
  );
  await app.exec((stored: string) => {
    localStorage.clear();
    localStorage.setItem('merovale-currency-v1', JSON.stringify({ app: 'GBP', ounce: 'GBP' }));
    localStorage.setItem('merovale-dealers-v1', stored);
  }, JSON.stringify(rows));
  await app.session.navigate('merovale://app/index.html');
  await app.waitFor(() => document.querySelector('.card-gold .gbp-row') !== null && document.querySelectorAll('.dealer-item').length > 0);
  // Watches the list from before the pass begins (the 15 s timer) to the last price shown.
  const timing = (await app.execAsync(
    async (count: number) =>
      new Promise<{ startMs: number; endMs: number }>((resolve) => {
        let startMs = -1;
        const look = () => {
          const items = [...document.querySelectorAll('.dealer-item')];
          if (startMs < 0 && items.some((el) => el.querySelector('button[title="Check price now"]')?.textContent === '…'))
            startMs = performance.now();
          const priced = items.filter((el) => el.querySelector('.dealer-price')?.textContent !== '—').length;
          if (startMs >= 0 && priced === count) {
            observer.disconnect();
            resolve({ startMs, endMs: performance.now() });
          }
        };
        const observer = new MutationObserver(look);
        observer.observe(document.querySelector('.dealer-list')!, {
          subtree: true,
          childList: true,
          characterData: true,
          attributes: true,
        });
        look();
      }),
    rowCount,
  )) as { startMs: number; endMs: number };
  const served = server.requests.filter((r) => /^\/sov-\d+\.html$/.test(r.path));
  expect(served).toHaveLength(rowCount);
  const wall = timing.endMs - timing.startMs;
  const sum = rowCount * replyDelayMs;
  process.stdout.write(
    `\n== dealers panel: one automatic pass over ${rowCount} rows, each page answered after ${replyDelayMs} ms\n` +
      `pass wall time ${wall.toFixed(0)} ms; fixture response times summed ${sum} ms; ratio ${(wall / sum).toFixed(2)}; ` +
      `overhead per row ${((wall - sum) / rowCount).toFixed(1)} ms\n`,
  );
}, 120_000);
