// @vitest-environment jsdom
import { fireEvent, render, screen } from '@testing-library/react';
import { renderToString } from 'react-dom/server';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { chartReply } from '../testing/chart-reply';
import { GlobalMarketsCard } from './global-markets-card';
import { flushDrawn as flush } from '../testing/flush';
import { json } from '../testing/fetch-stub';

const day = 86_400_000;
const year = 365.25 * day;
const now = Date.now();

/** Monthly closes from `startMs` to now, rising from 100 by `rise` per cent in all. */
function series(startMs: number, rise = 50) {
  const n = Math.max(2, Math.floor((now - startMs) / (30 * day)));
  const times = Array.from({ length: n }, (_, i) => Math.floor((startMs + i * 30 * day) / 1000));
  return chartReply({ times, closes: times.map((_, i) => 100 + (rise * i) / (n - 1)) });
}

type Answer = (symbol: string) => Response | Promise<Response>;

/** The chart service by symbol; the exchange-rate service down unless told otherwise. */
function stubServices(answer: Answer) {
  const asked: string[] = [];
  vi.stubGlobal('fetch', async (input: string | URL) => {
    const url = new URL(String(input));
    if (url.host !== 'query1.finance.yahoo.com') return json({}, 503);
    const symbol = decodeURIComponent(url.pathname.split('/').pop() ?? '');
    asked.push(symbol);
    return answer(symbol);
  });
  return asked;
}

const thirtyYears = (symbol: string) =>
  json(symbol === 'URTH' ? series(now - 14 * year, 80) : symbol === '^TYX' ? series(now - 30 * year, -50) : series(now - 30 * year));

const legendItem = (label: string) => screen.getByText(label, { selector: '.gm-legend-label' }).closest('li')!;
const swatchButton = (label: string) => legendItem(label).querySelector<HTMLButtonElement>('.gm-swatch-btn')!;
const drawn = (container: HTMLElement) => [...container.querySelectorAll('polyline')].map((p) => p.getAttribute('data-series'));

afterEach(() => {
  vi.unstubAllGlobals();
  vi.useRealTimers();
});

describe('GlobalMarketsCard', () => {
  it('waits with "loading…", then draws the shown series with their changes, the default-hidden ones off', async () => {
    stubServices(thirtyYears);
    const { container } = render(<GlobalMarketsCard refreshTick={0} />);
    expect(container.querySelector('.gm-pending')?.textContent).toBe('loading…');
    expect(container.querySelector('.card-label')?.textContent).toBe('GLOBAL MARKETS');
    expect(container.querySelector('.gm-caption')?.textContent).toBe(
      'Each line rebased to 100 at its own first date in view. Lines whose history is too short for this range are hidden. Click a name to toggle.',
    );
    await screen.findByRole('img', { name: 'Overlay of normalised market performance' });
    expect(drawn(container)).toEqual(['us', 'nasdaq', 'eu', 'uk', 'ftse100', 'world', 'gold', 'silver']);
    const items = [...container.querySelectorAll('.gm-legend > li')].map((li) => ({
      label: li.querySelector('.gm-legend-label')?.textContent,
      pct: li.querySelector('.gm-legend-pct')?.textContent ?? null,
      off: li.querySelector('.gm-swatch-btn')!.classList.contains('is-hidden'),
    }));
    expect(items.map((i) => i.label)).toEqual([
      'S&P 500',
      'NASDAQ',
      'STOXX 600',
      'FTSE All-Share',
      'FTSE 100',
      'MSCI World',
      'Gold',
      'Silver',
      'USD (vs gold)',
      'GBP (vs gold)',
      '30Y US Bond yield',
    ]);
    expect(items.filter((i) => i.off).map((i) => i.label)).toEqual(['USD (vs gold)', 'GBP (vs gold)', '30Y US Bond yield']);
    expect(items[0].pct).toMatch(/^\+\d+\.\d%$/);
    expect(items.slice(8).map((i) => i.pct)).toEqual([null, null, null]);
    expect(swatchButton('S&P 500').title).toBe('Hide line · via Yahoo Finance');
    expect(swatchButton('USD (vs gold)').title).toBe(
      'Show line · derived from gold price · Purchasing power of USD measured in gold — falls as gold rises',
    );
    // The pound series failed before it ever had a history: its mark carries the error.
    const mark = legendItem('GBP (vs gold)').querySelector('.gm-legend-err');
    expect([mark?.textContent, mark?.getAttribute('title')]).toEqual(['!', 'HTTP 503 from api.frankfurter.app']);
    expect(legendItem('30Y US Bond yield').querySelector('.gm-bond-view-btn')).toBeNull();
  });

  it('its very first frame, before any effect has run, already reads "loading…"', () => {
    stubServices(thirtyYears);
    expect(renderToString(<GlobalMarketsCard refreshTick={0} />)).toContain('<div class="gm-pending">loading…</div>');
  });

  it('a legend click hides and shows a line and stores the whole set; no request follows', async () => {
    const asked = stubServices(thirtyYears);
    const { container } = render(<GlobalMarketsCard refreshTick={0} />);
    await screen.findByRole('img');
    const before = asked.length;
    fireEvent.click(swatchButton('NASDAQ'));
    expect(drawn(container)).not.toContain('nasdaq');
    expect(swatchButton('NASDAQ').title).toBe('Show line · via Yahoo Finance');
    expect(localStorage.getItem('merovale-gm-hidden-v1')).toBe('["usd","gbp","bond","nasdaq"]');
    fireEvent.click(swatchButton('USD (vs gold)'));
    fireEvent.click(swatchButton('NASDAQ'));
    expect(drawn(container)).toContain('nasdaq');
    expect(drawn(container)).toContain('usd');
    expect(localStorage.getItem('merovale-gm-hidden-v1')).toBe('["gbp","bond"]');
    expect(asked.length).toBe(before);
  });

  it('the range, the scale and the bond view are read from storage, changed by their controls and stored', async () => {
    localStorage.setItem('merovale-gm-range-v1', 'all');
    localStorage.setItem('merovale-gm-scale-v1', 'log');
    localStorage.setItem('merovale-gm-hidden-v1', '[]');
    stubServices(thirtyYears);
    const { container } = render(<GlobalMarketsCard refreshTick={0} />);
    await screen.findByRole('img');
    expect(container.querySelector('.gm-caption')?.textContent).toBe(
      'On All: only lines that reach the earliest available date, rebased to 100 at that shared point. Click a name to toggle.',
    );
    expect([...container.querySelectorAll('.range-btn')].map((b) => b.textContent)).toEqual([
      '6M',
      '1Y',
      '5Y',
      '10Y',
      '20Y',
      '40Y',
      '55Y',
      'All',
    ]);
    expect(container.querySelector('.range-btn.active')?.textContent).toBe('All');
    expect(container.querySelector('.gm-scale-btn.active')?.textContent).toBe('log');
    expect(screen.getByRole('group', { name: 'Y-axis scale' })).toBeTruthy();
    // MSCI World starts 16 years after the rest: off on All with its year, drawn again on 10Y.
    expect(drawn(container)).not.toContain('world');
    const firstYear = new Date(now - 14 * year).getUTCFullYear();
    expect(swatchButton('MSCI World').title).toBe(
      `history only reaches ${firstYear} — choose a shorter range · via Yahoo Finance · MSCI World (URTH proxy) — data only from ~2012`,
    );
    // Clicking a too-short name changes its stored flag but not its look.
    fireEvent.click(swatchButton('MSCI World'));
    expect(localStorage.getItem('merovale-gm-hidden-v1')).toBe('["world"]');
    expect(swatchButton('MSCI World').classList.contains('is-hidden')).toBe(true);
    expect(swatchButton('MSCI World').title).toMatch(/^history only reaches/);
    fireEvent.click(swatchButton('MSCI World'));
    fireEvent.click(screen.getByText('10Y'));
    expect(localStorage.getItem('merovale-gm-range-v1')).toBe('10y');
    expect(drawn(container)).toContain('world');
    const logLine = container.querySelector('polyline[data-series="us"]')!.getAttribute('points');
    fireEvent.click(screen.getByText('lin'));
    expect(localStorage.getItem('merovale-gm-scale-v1')).toBe('linear');
    expect(container.querySelector('polyline[data-series="us"]')!.getAttribute('points')).not.toBe(logLine);

    // The bond: yield falls 50 % over 30 years; its price view is the reciprocal.
    const bond = () => legendItem(container.querySelector('.gm-legend > li:last-child .gm-legend-label')!.textContent!);
    const viewButton = () => bond().querySelector<HTMLButtonElement>('.gm-bond-view-btn')!;
    expect([viewButton().textContent, viewButton().title, viewButton().getAttribute('aria-label')]).toEqual([
      '♭',
      'Showing yield (♭). Click for reciprocal-price view.',
      'Switch to price view',
    ]);
    const yieldPct = bond().querySelector('.gm-legend-pct')!;
    expect(yieldPct.textContent).toMatch(/^−/);
    expect((yieldPct as HTMLElement).style.color).toBe('var(--down)');
    fireEvent.click(viewButton());
    expect(localStorage.getItem('merovale-gm-bond-view-v1')).toBe('price');
    expect(bond().querySelector('.gm-legend-label')!.textContent).toBe('30Y US Bond price');
    expect([viewButton().textContent, viewButton().className, viewButton().getAttribute('aria-label')]).toEqual([
      '♯',
      'gm-bond-view-btn is-price',
      'Switch to yield view',
    ]);
    expect(bond().querySelector('.gm-legend-pct')!.textContent).toMatch(/^\+/);
    fireEvent.click(bond().querySelector('.gm-swatch-btn')!);
    expect(bond().querySelector('.gm-bond-view-btn')).toBeNull();
  });

  it('with no history at all, "history unavailable" and every failed series marked', async () => {
    stubServices(() => json({}, 500));
    const { container } = render(<GlobalMarketsCard refreshTick={0} />);
    await screen.findByText('history unavailable', { selector: '.gm-pending' });
    expect(container.querySelectorAll('.gm-legend-err')).toHaveLength(11);
  });

  it('every series with a history hidden or too short: "history unavailable — try a shorter range"', async () => {
    localStorage.setItem('merovale-gm-range-v1', '55y');
    stubServices(thirtyYears);
    const { container } = render(<GlobalMarketsCard refreshTick={0} />);
    await screen.findByText('history unavailable — try a shorter range', { selector: '.overlay-empty' });
    expect([...container.querySelectorAll('.gm-swatch-btn.is-hidden')]).toHaveLength(11);
    expect(container.querySelector('.gm-legend-pct')).toBeNull();
  });

  it('a new refresh tick reloads; a failing series then keeps its line, with no mark', async () => {
    let failing = false;
    const asked = stubServices((symbol) => (failing && symbol === '^GSPC' ? json({}, 503) : thirtyYears(symbol)));
    const { container, rerender } = render(<GlobalMarketsCard refreshTick={0} />);
    await screen.findByRole('img');
    const first = asked.length;
    failing = true;
    rerender(<GlobalMarketsCard refreshTick={1000} />);
    await vi.waitFor(() => expect(asked.length).toBe(2 * first));
    await flush();
    expect(drawn(container)).toContain('us');
    expect(legendItem('S&P 500').querySelector('.gm-legend-err')).toBeNull();
    expect(container.querySelector('.gm-pending')).toBeNull();
  });
});
