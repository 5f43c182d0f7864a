// The Global Markets panel in the real application, with the fixture server
// playing the chart service, the exchange-rate series and the metal feeds (so
// the app refresh that the panel follows completes as usual).

import { mkdtempSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { describe, expect, it } from 'vitest';
import type { AppHandle } from './harness/app';
import { appNetworkEnv } from './harness/fixture-server';
import { globalMarketsSuite, marketChartBody, marketInstruments, marketsFixture, onlyGlobalMarkets } from './fixtures/markets';
import { pageInput } from './fixtures/page-input';
import { runWithPageScript } from './fixtures/page-script-run';

interface LegendText {
  label: string;
  pct: string | null;
  off: boolean;
  err: string | null;
  title: string;
  bond: string | null;
}

function readLegend(): LegendText[] {
  return [...document.querySelectorAll('.card-globalmarkets .gm-legend > li')].map((li) => ({
    label: li.querySelector('.gm-legend-label')?.textContent ?? '',
    pct: li.querySelector('.gm-legend-pct')?.textContent ?? null,
    off: li.querySelector('.gm-swatch-btn')?.classList.contains('is-hidden') ?? false,
    err: li.querySelector('.gm-legend-err')?.getAttribute('title') ?? null,
    title: li.querySelector('.gm-swatch-btn')?.getAttribute('title') ?? '',
    bond: li.querySelector('.gm-bond-view-btn')?.textContent ?? null,
  }));
}

const drawnLines = () => [...document.querySelectorAll('.card-globalmarkets polyline')].map((p) => p.getAttribute('data-series'));

const markets = marketsFixture();
const { server, startWith } = globalMarketsSuite(markets);
let app: AppHandle;
// The host's automation does not simulate input, so the page's own events stand in for the user's.
const input = pageInput(() => app);

/** Clicks the legend button of the series labelled `label`. */
const toggle = (a: AppHandle, label: string) =>
  a.exec((want: string) => {
    const item = [...document.querySelectorAll('.gm-legend > li')].find((li) => li.querySelector('.gm-legend-label')?.textContent === want);
    item?.querySelector<HTMLButtonElement>('.gm-swatch-btn')?.click();
    return item !== undefined;
  }, label);

describe('Global Markets', () => {
  it('draws all eleven series, hides and shows one from the legend, and switches to log and back', async () => {
    app = await startWith();
    await app.waitFor(() => document.querySelectorAll('.card-globalmarkets polyline').length === 8, 30_000);
    const first = await app.exec(readLegend);
    expect(first.map((i) => [i.label, i.off, i.err])).toEqual([
      ['S&P 500', false, null],
      ['NASDAQ', false, null],
      ['STOXX 600', false, null],
      ['FTSE All-Share', false, null],
      ['FTSE 100', false, null],
      ['MSCI World', false, null],
      ['Gold', false, null],
      ['Silver', false, null],
      ['USD (vs gold)', true, null],
      ['GBP (vs gold)', true, null],
      ['30Y US Bond yield', true, null],
    ]);
    expect(first.slice(0, 8).every((i) => /^[+−]\d+(\.\d)?%$/.test(i.pct ?? ''))).toBe(true);
    expect(first[0].title).toBe('Hide line · via Yahoo Finance');
    expect(first[9].title).toBe(
      'Show line · derived from gold price · Purchasing power of GBP measured in gold — falls as gold rises. FX data from 1999.',
    );
    const asked = markets.chartRequests();
    expect(new Set(asked)).toEqual(
      new Set(['^GSPC', '^IXIC', '^STOXX', '^FTAS', '^FTSE', 'URTH', 'GC=F', 'SI=F', '^TYX'].map((s) => `${s} max 1mo`)),
    );

    for (const label of ['USD (vs gold)', 'GBP (vs gold)', '30Y US Bond yield']) expect(await toggle(app, label)).toBe(true);
    await app.waitFor(() => document.querySelectorAll('.card-globalmarkets polyline').length === 11);
    expect(await app.exec(drawnLines)).toEqual(['us', 'nasdaq', 'eu', 'uk', 'ftse100', 'world', 'gold', 'silver', 'usd', 'gbp', 'bond']);
    expect(await app.exec(() => localStorage.getItem('merovale-gm-hidden-v1'))).toBe('[]');
    const shown = await app.exec(readLegend);
    expect(shown.every((i) => i.pct !== null && !i.off)).toBe(true);
    expect(shown[10].bond).toBe('♭');

    await toggle(app, 'NASDAQ');
    await app.waitFor(() => document.querySelectorAll('.card-globalmarkets polyline').length === 10);
    expect(await app.exec(drawnLines)).not.toContain('nasdaq');
    expect((await app.exec(readLegend))[1]).toMatchObject({ off: true, pct: null, title: 'Show line · via Yahoo Finance' });
    await toggle(app, 'NASDAQ');
    await app.waitFor(() => document.querySelectorAll('.card-globalmarkets polyline').length === 11);

    const axis = () => ({
      labels: [...document.querySelectorAll('.overlay-svg .overlay-axis')].map((t) => t.textContent),
      us: document.querySelector('.overlay-svg polyline[data-series="us"]')?.getAttribute('points'),
      active: document.querySelector('.gm-scale-btn.active')?.textContent,
    });
    const linear = await app.exec(axis);
    expect(linear.active).toBe('lin');
    await input.clickText('.gm-scale-btn', 'log');
    await app.waitFor(() => document.querySelector('.gm-scale-btn.active')?.textContent === 'log');
    const log = await app.exec(axis);
    expect(log.us).not.toBe(linear.us);
    expect(log.labels).toContain('100');
    expect(await app.exec(() => localStorage.getItem('merovale-gm-scale-v1'))).toBe('log');
    await input.clickText('.gm-scale-btn', 'lin');
    await app.waitFor(() => document.querySelector('.gm-scale-btn.active')?.textContent === 'lin');
    expect(await app.exec(axis)).toEqual(linear);
  });

  it('a series that never answers is cut off after 20 s: the others are drawn and it carries the error', async () => {
    markets.set('^FTAS', { never: true });
    markets.set('fx', { status: 503 });
    app = await startWith({ 'merovale-gm-hidden-v1': '[]' });
    await app.waitFor(
      () => document.querySelector('.gm-legend-err[title*="did not answer"]') !== null && document.querySelector('.gm-pending') === null,
      60_000,
    );
    const legend = await app.exec(readLegend);
    expect(legend.filter((i) => i.err !== null).map((i) => [i.label, i.err])).toEqual([
      ['FTSE All-Share', 'query1.finance.yahoo.com did not answer within 20 s'],
      ['GBP (vs gold)', 'HTTP 503 from api.frankfurter.app'],
    ]);
    expect(await app.exec(drawnLines)).toEqual(['us', 'nasdaq', 'eu', 'ftse100', 'world', 'gold', 'silver', 'usd', 'bond']);
  });

  it('draws a reply whose times no date can hold from its readable points, and the other panels keep working', async () => {
    const body = marketChartBody(marketInstruments[0], 360) as {
      chart: { result: { timestamp: unknown[]; indicators: { quote: { close: unknown[] }[] } }[] };
    };
    const result = body.chart.result[0];
    // Seconds: 1e20 s and its negative lie far beyond any date, as do 1e15 s and one second past the last date.
    result.timestamp = [-1e20, 1e20, 1e15, 8_640_000_000_001, ...result.timestamp];
    result.indicators.quote[0].close = [4000, 4000, 4000, 4000, ...result.indicators.quote[0].close];
    markets.set('^GSPC', { json: body });
    const tracker = { id: 'tsp', symbol: '^GSPC', name: 'S&P 500', currency: 'USD', range: '1y' };
    app = await startWith({
      'merovale-display-v1': JSON.stringify({ ...onlyGlobalMarkets, showGold: true, showMissionCreep: true }),
      'merovale-mc-trackers-v1': JSON.stringify([tracker]),
    });
    await app.waitFor(() => document.querySelectorAll('.card-globalmarkets polyline').length === 8, 30_000);
    const us = await app.exec(() => document.querySelector('.overlay-svg polyline[data-series="us"]')?.getAttribute('points') ?? '');
    expect(us).not.toMatch(/NaN|Infinity/);
    expect((await app.exec(readLegend))[0]).toMatchObject({ label: 'S&P 500', off: false, err: null });

    // The page still answers: another range redraws the chart, the gold card and the tracker show their prices.
    await input.clickText('.range-btn', 'All');
    await app.waitFor(() => document.querySelector('.card-globalmarkets .range-btn.active')?.textContent === 'All');
    await app.waitFor(() => document.querySelector('.card-gold .price')?.textContent?.startsWith('US$') === true);
    await app.waitFor(() => document.querySelector('.card-missioncreep .mc-item .longterm-svg polyline') !== null);
    expect(await app.exec(() => document.querySelector('.card-missioncreep .mc-item-price')?.textContent)).toBe('$6051.09');
    expect(
      await app.exec(() => [...document.querySelectorAll('.overlay-svg .overlay-axis')].every((t) => !/NaN/.test(t.textContent ?? ''))),
    ).toBe(true);
  });

  it('keeps the range, scale, bond view and hidden set after a restart', async () => {
    const home = mkdtempSync(join(tmpdir(), 'merovale-e2e-gm-'));
    const env = appNetworkEnv(server());
    const waitForCard = `
      for (let i = 0; i < 300 && !document.querySelector('.card-globalmarkets .gm-legend-label'); i++) await new Promise((r) => setTimeout(r, 100));
      const legend = () => [...document.querySelectorAll('.gm-legend > li')];
      const item = (label) => legend().find((li) => li.querySelector('.gm-legend-label').textContent.startsWith(label));`;
    const first = await runWithPageScript<string>(
      home,
      `${waitForCard}
      [...document.querySelectorAll('.range-btn')].find((b) => b.textContent === 'All').click();
      [...document.querySelectorAll('.gm-scale-btn')].find((b) => b.textContent === 'log').click();
      item('30Y US Bond').querySelector('.gm-swatch-btn').click();
      item('Silver').querySelector('.gm-swatch-btn').click();
      for (let i = 0; i < 100 && !item('30Y US Bond').querySelector('.gm-bond-view-btn'); i++) await new Promise((r) => setTimeout(r, 50));
      item('30Y US Bond').querySelector('.gm-bond-view-btn').click();
      return localStorage.getItem('merovale-gm-hidden-v1');`,
      env,
    );
    expect(first.result).toBe('["usd","gbp","silver"]');
    const second = await runWithPageScript<unknown>(
      home,
      `${waitForCard}
      return {
        range: document.querySelector('.card-globalmarkets .range-btn.active')?.textContent,
        scale: document.querySelector('.gm-scale-btn.active')?.textContent,
        caption: document.querySelector('.gm-caption')?.textContent,
        off: legend().filter((li) => li.querySelector('.gm-swatch-btn').classList.contains('is-hidden')).map((li) => li.querySelector('.gm-legend-label').textContent),
      };`,
      env,
    );
    expect(second.result).toEqual({
      range: 'All',
      scale: 'log',
      caption: 'On All: only lines that reach the earliest available date, rebased to 100 at that shared point. Click a name to toggle.',
      off: ['Silver', 'USD (vs gold)', 'GBP (vs gold)'],
    });
    // The bond label names its stored view once the series has loaded.
    const third = await runWithPageScript<string>(
      home,
      `${waitForCard}
      for (let i = 0; i < 300 && !document.querySelector('.gm-legend-pct'); i++) await new Promise((r) => setTimeout(r, 100));
      return item('30Y US Bond').querySelector('.gm-legend-label').textContent;`,
      env,
    );
    expect(third.result).toBe('30Y US Bond price');
  });
});
