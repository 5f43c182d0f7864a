// The Dealers panel in the real application: rows added through the form are
// priced by the first automatic pass from dealer pages on 127.0.0.1, a price
// at its alarm flashes in the panel and on the gold card until the card's chip
// is clicked, and a page that cannot be read shows its message under the row.
import { mkdirSync } from 'node:fs';
import { join } from 'node:path';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { startApp, type AppHandle } from './harness/app';
import { appNetworkEnv, startFixtureServer, type FixtureServer, type Reply } from './harness/fixture-server';
import { feedFixture } from './fixtures/feeds';
import { pageInput } from './fixtures/page-input';
import { windowSettled } from './fixtures/window-settled';
import type { DealerRow } from '../src/dealers/dealer-rows';
import { dealerRow } from '../src/testing/dealer-row';

const offer = (
  price: string,
  currency = 'GBP',
) => `<script type="application/ld+json">{"@context": "https://schema.org", "@type": "Product",
  "name": "Gold Sovereign", "offers": {"@type": "Offer", "price": "${price}", "priceCurrency": "${currency}"}}</script>`;
const page = (body: string, head = '') =>
  `<!doctype html><html><head><meta charset="utf-8"><title>Gold Sovereign</title>${head}</head><body><h1>Gold Sovereign</h1>${body}</body></html>`;
const html = (text: string): Reply => ({ text, headers: { 'content-type': 'text/html; charset=utf-8' } });

// £480 is 10.0 % over a sovereign's melt at the fixture's gold price (£59.58 a gram).
const dealerPages = {
  '/shown.html': html(page('<p>Buy one: £480.00</p>', offer('480.00'))),
  // The fetched HTML shows no price beside its offer: only the browser view sees the one the script writes.
  '/script-written.html': html(
    page(
      `<p id="price">Loading…</p><script>setTimeout(() => { document.getElementById('price').textContent = 'Buy one: \\u00a3' + (48000 / 100).toFixed(2); }, 300);</script>`,
      offer('480.00'),
    ),
  ),
  '/dollars.html': html(page('<p>Buy one: $610.00</p>', offer('610.00', 'USD'))),
};
const dollarsMessage = 'Page price is in USD, not GBP — enter the £ price manually';

let server: FixtureServer;
let app: AppHandle;
const url = (path: string) => `http://127.0.0.1:${server.httpPort}${path}`;
const { type, press } = pageInput(() => app);

/** What one row shows, found by its label. */
function readRow(label: string) {
  const item = [...document.querySelectorAll('.dealer-item')].find((el) => el.querySelector('.dealer-label')?.textContent === label);
  if (!item) return null;
  const text = (sel: string) => item.querySelector(sel)?.textContent ?? null;
  return {
    price: text('.dealer-price'),
    priceClass: item.querySelector('.dealer-price')?.className ?? null,
    premium: text('.dealer-prem, .metric-up'),
    sub: text('.dealer-sub'),
    message: text('.pin-error'),
    star: text('.dealer-fav-btn'),
  };
}

/** Clicks a button of the row with that label. */
function clickInRow(label: string, selector: string) {
  const item = [...document.querySelectorAll('.dealer-item')].find((el) => el.querySelector('.dealer-label')?.textContent === label);
  const button = item?.querySelector<HTMLElement>(selector);
  if (!button) throw new Error(`no ${selector} in ${label}`);
  button.click();
}

/** Reloads the page with these stored values, so the first render uses them. */
async function reloadWith(values: Record<string, unknown>) {
  await app.exec(
    (entries: [string, string][]) => {
      localStorage.clear();
      for (const [key, value] of entries) localStorage.setItem(key, value);
    },
    Object.entries(values).map(([key, value]) => [key, typeof value === 'string' ? value : JSON.stringify(value)]),
  );
  await app.session.navigate('merovale://app/index.html');
  await app.waitFor(() => document.querySelector('.card-dealers') !== null && document.querySelector('.card-gold .gbp-row') !== null);
  // Waits are sent as source text, so the row reader they use lives in the page.
  await app.exec(`window.readDealerRow = ${readRow.toString()};`);
}

/** A wait on the rows, with `row(label)` reading one. */
const rowsWait = (condition: string) => `const row = window.readDealerRow; return ${condition};`;

const onlyGoldAndDealers = {
  showGold: true,
  showSilver: false,
  showLedgers: false,
  showDealers: true,
  showMissionCreep: false,
  showGlobalMarkets: false,
  order: ['gold', 'dealers', 'silver', 'ledgers', 'missionCreep', 'globalMarkets'],
};
const pounds = { app: 'GBP', ounce: 'GBP' };

beforeAll(async () => {
  server = await startFixtureServer([
    ...feedFixture().routes,
    ...Object.entries(dealerPages).map(([path, reply]) => ({ host: '127.0.0.1', path, reply })),
    { host: '127.0.0.1', path: '/hang.html', reply: { never: true } },
  ]);
  app = await startApp({ env: appNetworkEnv(server) });
}, 120_000);

afterAll(async () => {
  await app?.stop();
  await server?.close();
});

describe('the Dealers panel under WebDriver', () => {
  it('prices added rows in the first pass, flashes an alarm in the panel and the chip, and shows a failure', async () => {
    await reloadWith({ 'merovale-currency-v1': pounds, 'merovale-display-v1': onlyGoldAndDealers });
    expect(await app.exec(() => document.querySelector('.card-dealers .pending')?.textContent)).toBe(
      'Add a dealer product page to track its premium over spot',
    );
    for (const [label, path] of [
      ['Page data', '/shown.html'],
      ['Scripted', '/script-written.html'],
      ['Dollars', '/dollars.html'],
    ]) {
      await type('.dealer-label-input', label);
      await type('.dealer-url', url(path));
      await press('.dealer-url', 'Enter');
      await app.waitFor(
        `return document.querySelectorAll('.dealer-item').length > 0 && document.querySelector('.dealer-url').value === ''`,
      );
    }
    expect(await app.exec(readRow, 'Page data')).toMatchObject({ price: '—', star: '★', message: null });

    // Nothing is pressed: the pass 15 s after the card was shown reads all three, one after another.
    await app
      .waitFor(rowsWait(`['Page data', 'Scripted'].every((l) => row(l)?.price === '£480.00') && row('Dollars')?.message != null`), 90_000)
      .catch(async (error: unknown) => {
        const rows = await app.exec(() => [...document.querySelectorAll('.dealer-item')].map((el) => el.textContent));
        throw new Error(`${String(error)}; rows: ${JSON.stringify(rows)}; requests: ${server.requests.map((r) => r.path).join(' ')}`);
      });
    const host = `127.0.0.1:${server.httpPort}`;
    expect(await app.exec(readRow, 'Page data')).toMatchObject({ premium: '+10.0%', priceClass: 'dealer-price' });
    expect((await app.exec(readRow, 'Page data'))!.sub).toMatch(
      new RegExp(`^Sovereign · 7\\.32g fine · ${host.replace(/\./g, '\\.')} · page data \\d\\d/\\d\\d, \\d\\d:\\d\\d$`),
    );
    expect((await app.exec(readRow, 'Scripted'))!.sub).toMatch(/ · browser view \d\d\/\d\d, \d\d:\d\d$/);
    expect(await app.exec(readRow, 'Dollars')).toMatchObject({ price: '—', message: dollarsMessage });
    expect(server.requests.filter((r) => r.path === '/shown.html')).toHaveLength(1);

    // An alarm at the price of the gold favourite flashes in the row and on the gold card.
    expect(await app.exec(() => document.querySelector('.card-gold .fav-dealer-name')?.textContent)).toBe('Page data');
    await app.exec(clickInRow, 'Page data', 'button[title^="Set a flash alarm"]');
    await type('.dealer-manual .add-num', '480');
    await press('.dealer-manual .add-num', 'Enter');
    await app.waitFor(rowsWait(`row('Page data')?.priceClass === 'dealer-price dealer-alert'`));
    expect(await app.exec(() => document.querySelector('.card-gold .fav-dealer-price')?.className)).toBe('fav-dealer-price dealer-alert');
    expect(await app.exec(() => document.querySelector('.dealer-price.dealer-alert')?.getAttribute('title'))).toBe(
      'At or below your £480.00 alarm',
    );

    // One click on the chip silences both places.
    await app.exec(() => document.querySelector<HTMLElement>('.card-gold .fav-dealer')!.click());
    await app.waitFor(() => document.querySelector('.dealer-alert') === null);
    expect(await app.exec(readRow, 'Page data')).toMatchObject({ priceClass: 'dealer-price' });
    expect(await app.exec(() => document.querySelector('.dealer-dismiss'))).toBeNull();
    const stored = await app.exec(() => JSON.parse(localStorage.getItem('merovale-dealers-v1') ?? '[]') as DealerRow[]);
    expect(stored.map((r) => [r.label, r.price?.method ?? null, r.alertGbp, r.alertDismissed])).toEqual([
      ['Page data', 'jsonld', 480, true],
      ['Scripted', 'web', null, false],
      ['Dollars', null, null, false],
    ]);
  }, 150_000);
});

const shotDir = process.env.MEROVALE_SCREENSHOT_DIR ?? '';

describe.skipIf(shotDir === '')('Dealers panel screenshots', () => {
  it('five rows: priced, unpriced, stale, flashing and failed, in both themes', async () => {
    mkdirSync(shotDir, { recursive: true });
    const now = Date.now();
    const row = (id: number, label: string, path: string, over: Partial<DealerRow>): DealerRow =>
      dealerRow({ id, label, url: url(path), ...over });
    const rows = [
      row(1, 'Chards Sovereign', '/shown.html', { price: { gbp: 480, at: now - 60_000, method: 'jsonld' } }),
      row(2, 'Atkinsons Britannia', '/hang.html', { type: 'full' }),
      row(3, 'Baird Half Britannia', '/script-written.html', {
        type: 'half',
        price: { gbp: 1010, at: now - 7 * 3_600_000, method: 'web' },
      }),
      row(4, 'Royal Mint Sovereign', '/shown.html', { price: { gbp: 455, at: now - 120_000, method: 'manual' }, alertGbp: 460, fav: true }),
      row(5, 'BullionByPost Sovereign', '/dollars.html', { price: { gbp: 470, at: now - 3_600_000 * 2, method: 'ai' } }),
    ];
    for (const theme of ['dark', 'light']) {
      await reloadWith({
        'merovale-currency-v1': pounds,
        'merovale-display-v1': onlyGoldAndDealers,
        'merovale-dealers-v1': rows,
        'merovale.appearance.theme': theme,
      });
      // The failed row's message comes from a real check of its page.
      await app.exec(clickInRow, 'BullionByPost Sovereign', 'button[title="Check price now"]');
      await app.waitFor(rowsWait(`row('BullionByPost Sovereign')?.message != null`));
      await windowSettled(app);
      await app.screenshot(join(shotDir, `dealers-panel-${theme}.png`));
    }
  }, 150_000);
});
