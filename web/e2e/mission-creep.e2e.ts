// The Mission Creep panel in the real application, with the fixture server
// playing the finance chart and search services (and the metal feeds, so the
// app refresh that the panel follows completes as usual).

import { describe, expect, it } from 'vitest';
import { eventually, type AppHandle } from './harness/app';
import { financeFixture } from './fixtures/finance';
import { addSymbol, clickText, missionCreepSuite, tracker } from './fixtures/mission-creep';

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

const finance = financeFixture();
const { startWith } = missionCreepSuite(finance);
let app: AppHandle;

describe('Mission Creep', () => {
  it('adds a tracker through a suggestion and shows its price, change and sparkline', async () => {
    app = await startWith();
    expect(await app.exec(() => document.querySelector('.mc-empty')?.textContent)).toMatch(/^Track stocks, ETFs and indices/);
    // The symbols' chips are drawn in the page's font, not the browser's monospace: each is as wide as its
    // text set in the hint's own font at the chip's size.
    const widths = await app.exec(() =>
      [...document.querySelectorAll('.mc-empty code')].map((chip) => {
        const range = document.createRange();
        range.selectNodeContents(chip);
        const probe = document.createElement('span');
        probe.textContent = chip.textContent;
        probe.style.fontSize = getComputedStyle(chip).fontSize;
        chip.parentElement!.append(probe);
        const pair = [range.getBoundingClientRect().width, probe.getBoundingClientRect().width];
        probe.remove();
        return pair.map((w) => Math.round(w));
      }),
    );
    expect(widths).toHaveLength(3);
    for (const [chip, plain] of widths) expect(chip).toBe(plain);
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
