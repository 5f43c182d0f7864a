// The Dealers panel in the real application: rows added through the form are
// priced by the first automatic pass from dealer pages on 127.0.0.1, a price
// at its alarm flashes in the panel and on the gold card until the card's chip
// is clicked, and a page that cannot be read shows its message under the row.
import { beforeAll, describe, expect, it } from 'vitest';
import type { AppHandle } from './harness/app';
import type { FixtureServer } from './harness/fixture-server';
import { clickInRow, dealersPanelSuite, dollarsMessage, onlyGoldAndDealers, pounds, readRow, rowsWait } from './fixtures/dealers-panel';
import { pageInput } from './fixtures/page-input';
import type { DealerRow } from '../src/domain/dealer-rows';
import { dealerRow } from '../src/testing/dealer-row';

const suite = dealersPanelSuite();
const { url, reloadWith, feeds } = suite;
let server: FixtureServer;
let app: AppHandle;
beforeAll(() => {
  server = suite.server();
  app = suite.app();
});
const { type, press } = pageInput(() => app);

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

  it('flashes the row and the chip in step, each look held by the page, not by a running animation', async () => {
    const read = { gbp: 480, at: Date.now(), method: 'jsonld' as const };
    await reloadWith({
      'merovale-currency-v1': pounds,
      'merovale-display-v1': onlyGoldAndDealers,
      'merovale-dealers-v1': [dealerRow({ id: 1, label: 'Page data', url: url('/shown.html'), fav: true, price: read, alertGbp: 480 })],
    });
    await app.waitFor(() => document.querySelectorAll('.dealer-alert').length === 2);
    const seen = await app.exec(async () => {
      const row = document.querySelector('.card-dealers .dealer-price.dealer-alert')!;
      const chip = document.querySelector('.card-gold .fav-dealer-price.dealer-alert')!;
      const look = (el: Element) => getComputedStyle(el).backgroundColor;
      const states = [row, chip].flatMap((el) => el.getAnimations().map((a) => `${(a as CSSAnimation).animationName} ${a.playState}`));
      const pairs = new Set<string>();
      const looks = new Set<string>();
      const end = performance.now() + 10_000;
      while (looks.size < 2 && performance.now() < end) {
        pairs.add(`${look(row)} | ${look(chip)}`);
        looks.add(look(row));
        await new Promise((r) => setTimeout(r, 40));
      }
      return { states, pairs: [...pairs].sort() };
    });
    expect(seen.states).toEqual(['dealer-alert-flash paused', 'dealer-alert-flash paused']);
    const red = 'rgba(220, 38, 38, 0.85)';
    const white = 'rgba(255, 255, 255, 0.85)';
    expect(seen.pairs).toEqual([`${red} | ${red}`, `${white} | ${white}`]);
  });

  it('a header run goes on after the panel is hidden: each price is stored and reaches the gold card', async () => {
    const row = (id: number, label: string, path: string) => dealerRow({ id, label, url: url(path), fav: id === 1 });
    await reloadWith({
      'merovale-currency-v1': pounds,
      'merovale-display-v1': onlyGoldAndDealers,
      'merovale-dealers-v1': [row(1, 'Slow', '/slow.html'), row(2, 'Page data', '/shown.html')],
    });
    const shownReads = () => server.requests.filter((r) => r.path === '/shown.html').length;
    const readsBefore = shownReads();
    await app.exec(() => document.querySelector<HTMLElement>('.card-dealers [title="Check all dealer prices"]')!.click());
    await app.waitFor(() => document.querySelector('.card-dealers [title="Check price now"][disabled]') !== null);
    await app.exec(() => document.querySelector<HTMLElement>('[title^="Arrange panels"]')!.click());
    await app.waitFor(() => document.querySelector('.pm-row[data-panel="dealers"] .pm-toggle') !== null);
    await app.exec(() => document.querySelector<HTMLElement>('.pm-row[data-panel="dealers"] .pm-toggle')!.click());
    await app.waitFor(() => document.querySelector('.card-dealers') === null);
    // The run's second row is read only after the panel has gone.
    expect(shownReads()).toBe(readsBefore);

    await app.waitFor(() => {
      const rows = JSON.parse(localStorage.getItem('merovale-dealers-v1') ?? '[]') as { price: unknown }[];
      return rows.length === 2 && rows.every((r) => r.price !== null);
    }, 60_000);
    const stored = await app.exec(() => JSON.parse(localStorage.getItem('merovale-dealers-v1') ?? '[]') as DealerRow[]);
    expect(stored.map((r) => [r.label, r.price?.gbp, r.price?.method])).toEqual([
      ['Slow', 470, 'jsonld'],
      ['Page data', 480, 'jsonld'],
    ]);
    expect(await app.exec(() => document.querySelector('.card-gold .fav-dealer-price')?.textContent)).toBe('£470.00');
  }, 120_000);

  it('reads a continental price as the amount it says while gold is down, and judges it once spot is back', async () => {
    const earlier = { gbp: 470, at: Date.now() - 3_600_000, method: 'jsonld' as const };
    feeds.set('price', { status: 503 });
    try {
      await reloadWith(
        {
          'merovale-currency-v1': pounds,
          'merovale-display-v1': onlyGoldAndDealers,
          'merovale-dealers-v1': [
            dealerRow({ id: 1, label: 'Sovereign', url: url('/continental.html'), price: earlier, fav: true }),
            dealerRow({ id: 2, label: 'Britannia', type: 'full', url: url('/continental.html') }),
          ],
        },
        false,
      );
      await app.exec(() => document.querySelector<HTMLElement>('.card-dealers [title="Check all dealer prices"]')!.click());
      // Without a melt value nothing is refused: both take the amount the page says, not £1.60.
      await app.waitFor(rowsWait(`['Sovereign', 'Britannia'].every((l) => row(l)?.price === '£1,599.00')`), 60_000);
    } finally {
      feeds.reset();
    }
    await app.exec(() => document.querySelector<HTMLElement>('[title="Refresh now"]')!.click());
    await app.waitFor(() => document.querySelector('.card-gold .gbp-row') !== null, 30_000);

    // At the fixture's £59.58 a gram, £1,599.00 is 266.5 % over a sovereign's melt and 13.7 % under a Britannia's.
    const refused = await app.exec(readRow, 'Sovereign');
    expect(refused).toMatchObject({ price: '£470.00', star: '★' });
    expect(refused!.message).toMatch(
      /^£1,599\.00 is \+266\.\d% vs melt — implausible for bullion, so it wasn't saved\. If it's real, enter it manually \(✎\)$/,
    );
    expect(await app.exec(readRow, 'Britannia')).toMatchObject({ price: '£1,599.00', premium: '-13.7%', message: null });
    expect(await app.exec(() => document.querySelector('.card-gold .fav-dealer-price')?.textContent)).toBe('£470.00');
    const stored = await app.exec(() => JSON.parse(localStorage.getItem('merovale-dealers-v1') ?? '[]') as DealerRow[]);
    expect(stored.map((r) => [r.label, r.price?.gbp, r.unjudged ?? null])).toEqual([
      ['Sovereign', 470, null],
      ['Britannia', 1599, null],
    ]);
  }, 120_000);
});
