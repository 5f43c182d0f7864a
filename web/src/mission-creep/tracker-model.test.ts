import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { useMemoryStorage } from '../testing/memory-storage';
import { chartReply } from '../testing/chart-reply';
import { json, stubFetch } from '../testing/fetch-stub';
import { runTrackerRefresh, trackerFromText } from './tracker-model';
import { refreshTracker } from './tracker-requests';
import type { Tracker, TrackerSourceSettings, TrackerState } from './tracker-store';
import { flush } from '../testing/flush';

const yahoo: TrackerSourceSettings = { provider: 'yahoo', customUrl: '' };

const found = (symbol: string, currency = 'USD') =>
  json(chartReply({ times: [1, 2], closes: [10, 11], meta: { symbol, currency, longName: `${symbol} long` } }));
const lastPathPart = (url: URL) => decodeURIComponent(url.pathname.split('/').pop() ?? '');

const tracker = (symbol: string, range = '1y'): Tracker => ({ id: `t-${symbol}`, symbol, name: symbol, currency: 'USD', range });

beforeEach(() => {
  useMemoryStorage();
});

afterEach(() => {
  vi.useRealTimers();
  vi.unstubAllGlobals();
});

describe('trackerFromText', () => {
  it('adds the symbol as the service reports it, at 1Y', async () => {
    stubFetch((url) => (lastPathPart(url) === 'VWRP.L' ? found('VWRP.L', 'GBp') : json({}, 404)));
    const { result, tracker: added } = await trackerFromText(' vwrp ', () => [], yahoo);
    expect(result).toEqual({ ok: true });
    expect(added).toMatchObject({ symbol: 'VWRP.L', name: 'VWRP.L long', currency: 'GBp', range: '1y' });
    expect(added?.id).toMatch(/^t[0-9a-z]+$/);
  });

  it.each([
    ['blanks only', '   ', [], 'enter a symbol', 0],
    ['the typed symbol, any case, blanks around it', ' aapl ', [tracker('AAPL')], 'already added', 0],
    ['the symbol the service reports for what was typed', 'vwrp', [tracker('VWRP.L')], 'already added', 2],
  ])('refuses %s', async (_name, text, list, message, requests) => {
    const urls = stubFetch((url) => (lastPathPart(url) === 'VWRP.L' ? found('VWRP.L') : json({}, 404)));
    expect(await trackerFromText(text, () => list, yahoo)).toEqual({ result: { ok: false, message } });
    expect(urls).toHaveLength(requests);
  });

  it('checks the list as it is when the answer comes', async () => {
    stubFetch(() => found('NEM'));
    let list: Tracker[] = [];
    const pending = trackerFromText('nem', () => list, yahoo);
    list = [tracker('NEM')];
    expect((await pending).result).toEqual({ ok: false, message: 'already added' });
  });

  it.each([
    [
      'with suggestions',
      { quotes: [{ symbol: 'NEM', quoteType: 'EQUITY', longname: 'Newmont', exchange: 'NYQ' }] },
      {
        ok: false,
        message: 'symbol not found — did you mean…',
        suggestions: [{ symbol: 'NEM', name: 'Newmont', exchange: 'NYQ', quoteType: 'EQUITY' }],
      },
    ],
    [
      'without suggestions',
      { quotes: [] },
      { ok: false, message: 'symbol not found — check spelling (LSE tickers may need .L)', suggestions: [] },
    ],
  ])('a symbol not found: %s, searched as typed', async (_name, search, expected) => {
    const urls = stubFetch((url) => (url.pathname === '/v1/finance/search' ? json(search) : json({}, 404)));
    expect((await trackerFromText('Gold mining', () => [], yahoo)).result).toEqual(expected);
    expect(new URL(urls[urls.length - 1]).searchParams.get('q')).toBe('Gold mining');
  });

  it('with the custom source, no search: check spelling', async () => {
    const urls = stubFetch(() => json({}, 404));
    const { result } = await trackerFromText('nem', () => [], { provider: 'custom', customUrl: 'https://q.example/{symbol}' });
    expect(result).toEqual({ ok: false, message: 'symbol not found — check spelling (LSE tickers may need .L)', suggestions: [] });
    expect(urls).toEqual(['https://q.example/NEM', 'https://q.example/NEM.L']);
  });
});

interface Deferred {
  tracker: Tracker;
  settings: TrackerSourceSettings;
  resolve(value: string): void;
}

describe('runTrackerRefresh', () => {
  function fetcher() {
    const calls: Deferred[] = [];
    const fetchOne = (t: Tracker, settings: TrackerSourceSettings) =>
      new Promise<string>((resolve) => calls.push({ tracker: t, settings, resolve }));
    return { calls, fetchOne };
  }

  it('fetches one tracker at a time in list order, each shown as it comes', async () => {
    const { calls, fetchOne } = fetcher();
    const shown: string[] = [];
    const list = [tracker('A'), tracker('B'), tracker('C')];
    const run = runTrackerRefresh(list, yahoo, fetchOne, (t, a) => shown.push(`${t.symbol}=${a}`));
    list.push(tracker('LATE'));
    for (const i of [0, 1, 2]) {
      await flush();
      expect(calls.map((c) => c.tracker.symbol)).toEqual(['A', 'B', 'C'].slice(0, i + 1));
      calls[i].resolve(`${i}`);
    }
    await run.finished;
    expect(shown).toEqual(['A=0', 'B=1', 'C=2']);
    expect(calls).toHaveLength(3);
  });

  it('a newer run cancels: the answer in flight is dropped, no further tracker fetched', async () => {
    const { calls, fetchOne } = fetcher();
    const shown: string[] = [];
    const list = ['A', 'B', 'C', 'D', 'E'].map((s) => tracker(s));
    const newer: TrackerSourceSettings = { provider: 'custom', customUrl: 'https://q.example/{symbol}' };
    const first = runTrackerRefresh(list, yahoo, fetchOne, (t) => shown.push(`first ${t.symbol}`));
    for (const i of [0, 1]) {
      await flush();
      calls[i].resolve('');
    }
    await flush();
    expect(calls[2].tracker.symbol).toBe('C');
    first.cancel();
    const second = runTrackerRefresh(list, newer, fetchOne, (t) => shown.push(`second ${t.symbol}`));
    calls[2].resolve('');
    await first.finished;
    await flush();
    expect(calls.slice(3).map((c) => [c.tracker.symbol, c.settings])).toEqual([['A', newer]]);
    second.cancel();
    expect(shown).toEqual(['first A', 'first B']);
  });

  it('a host that never answers is cut off after 20 s and the next tracker still loads', async () => {
    vi.useFakeTimers();
    const urls = stubFetch((url) =>
      url.hostname === 'hung.example' ? new Promise<Response>(() => {}) : json(chartReply({ times: [1, 2], closes: [5, 6] })),
    );
    const settings: TrackerSourceSettings = { provider: 'custom', customUrl: 'https://{symbol}/chart' };
    const shown: [string, TrackerState][] = [];
    const run = runTrackerRefresh([tracker('hung.example'), tracker('ok.example')], settings, refreshTracker, (t, s) =>
      shown.push([t.symbol, s]),
    );
    await vi.advanceTimersByTimeAsync(19_999);
    expect(shown).toEqual([]);
    await vi.advanceTimersByTimeAsync(1);
    await run.finished;
    expect(urls).toEqual(['https://hung.example/chart', 'https://ok.example/chart']);
    expect(shown.map(([symbol, s]) => [symbol, s.error, s.quote?.price])).toEqual([
      ['hung.example', 'hung.example did not answer within 20 s', undefined],
      ['ok.example', null, 6],
    ]);
  });
});
