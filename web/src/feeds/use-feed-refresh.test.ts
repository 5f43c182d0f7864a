// @vitest-environment jsdom
import { act, renderHook } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { aiSettingsKey, defaultAiSettings } from '../domain/ai-settings';
import { fetchFxWithFallback, fetchSpotWithFallback, writeUsdPerOz, type AiReference } from './feed-fallbacks';
import { currencySettingsKey } from '../domain/currencies';
import { feedSettingsKey } from '../domain/feed-settings';
import type { FeedChoice, FxRates, SpotQuote } from '../domain/feed-types';
import { HttpError } from '../native/net';
import { longTermFailKey, type HistoryPoint } from '../domain/long-term';
import { IDBFactory } from 'fake-indexeddb';
import { createSpotArchive, loadSpotSamples, preloadSpotArchives, spotArchive } from '../domain/spot-archive';
import { recentSampleCount } from '../domain/spot-idb';
import { parseRates } from './feed-parsers';
import { refreshPeriodMs } from './feed-status';
import { useFeedRefresh, type FeedCalls } from './use-feed-refresh';
import { firstPaintLatestMs } from '../shared/first-paint';
import { pagePainted } from '../testing/page-paint';

interface Deferred<T> {
  promise: Promise<T>;
  resolve(value: T): void;
  reject(reason: unknown): void;
}

function deferred<T>(): Deferred<T> {
  let resolve!: (value: T) => void;
  let reject!: (reason: unknown) => void;
  const promise = new Promise<T>((res, rej) => {
    resolve = res;
    reject = rej;
  });
  return { promise, resolve, reject };
}

interface Round {
  gold: Deferred<SpotQuote>;
  silver: Deferred<SpotQuote>;
  fx: Deferred<FxRates>;
  goldLt: Deferred<HistoryPoint[] | null>;
  silverLt: Deferred<HistoryPoint[] | null>;
  args: {
    fxCodes: readonly string[];
    appCode: string;
    goldChoice: FeedChoice;
    aiProvider: string;
    references: Partial<Record<'gold' | 'silver' | 'fx', AiReference | null>>;
  };
}

/** Feed calls whose every refresh waits until the test settles its round. */
function scriptedCalls() {
  const rounds: Round[] = [];
  const calls: FeedCalls = {
    spot(symbol, choice, ai, lastSample) {
      if (symbol === 'XAU') {
        rounds.push({
          gold: deferred(),
          silver: deferred(),
          fx: deferred(),
          goldLt: deferred(),
          silverLt: deferred(),
          args: { fxCodes: [], appCode: '', goldChoice: choice, aiProvider: ai.provider, references: {} },
        });
      }
      const round = rounds[rounds.length - 1];
      round.args.references[symbol === 'XAU' ? 'gold' : 'silver'] = lastSample;
      return symbol === 'XAU' ? round.gold.promise : round.silver.promise;
    },
    fx(_choice, codes, _ai, appCode, lastRate) {
      const round = rounds[rounds.length - 1];
      round.args.references.fx = lastRate;
      round.args.fxCodes = codes;
      round.args.appCode = appCode;
      return round.fx.promise;
    },
    longTerm(slot) {
      const round = rounds[rounds.length - 1];
      return slot === 'goldLt' ? round.goldLt.promise : round.silverLt.promise;
    },
  };
  return { calls, rounds };
}

const quote = (usdPerOz: number, viaAi?: true): SpotQuote => (viaAi ? { usdPerOz, updatedAt: null, viaAi } : { usdPerOz, updatedAt: null });

async function settle(round: Round, values: Partial<Record<'gold' | 'silver' | 'fx' | 'goldLt' | 'silverLt', unknown>>) {
  await act(async () => {
    for (const slot of ['gold', 'silver', 'fx', 'goldLt', 'silverLt'] as const) {
      const value = slot in values ? values[slot] : null;
      const d = round[slot] as Deferred<unknown>;
      if (value instanceof Error) d.reject(value);
      else d.resolve(value ?? (slot === 'gold' || slot === 'silver' ? quote(1) : slot === 'fx' ? { rates: {}, date: '' } : null));
    }
    await Promise.resolve();
  });
}

beforeEach(async () => {
  // The start's refresh waits for the first frame: these tests start on a page that has painted it.
  pagePainted();
  vi.useFakeTimers({ toFake: ['setInterval', 'clearInterval', 'Date'] });
  vi.setSystemTime(new Date(2024, 2, 5, 9, 5));
  // Each test starts the page afresh: its spot-price record reads storage anew.
  spotArchive.close();
  Object.assign(spotArchive, createSpotArchive());
  await preloadSpotArchives();
});

afterEach(() => {
  vi.useRealTimers();
  vi.restoreAllMocks();
});

describe('useFeedRefresh', () => {
  it('starts from the newest samples of the record and takes in the whole record, with what it appended meanwhile', async () => {
    vi.stubGlobal('indexedDB', new IDBFactory());
    try {
      const writer = createSpotArchive();
      await writer.preload();
      const stored = Array.from({ length: 1000 }, (_, i) => ({ price: 2000 + i / 10, time: 1_600_000_000_000 + i * 300_000 }));
      writer.save('gold', stored);
      await writer.saved();
      writer.close();
      spotArchive.close();
      Object.assign(spotArchive, createSpotArchive());
      await spotArchive.preloadRecent();

      const wholeRead = vi.spyOn(spotArchive, 'preload');
      const frames: FrameRequestCallback[] = [];
      vi.stubGlobal('requestAnimationFrame', (fn: FrameRequestCallback) => frames.push(fn));
      pagePainted(false);
      const { calls, rounds } = scriptedCalls();
      const { result } = renderHook(() => useFeedRefresh(calls));
      expect(result.current.spotHistory.gold).toEqual(stored.slice(-recentSampleCount));
      expect(result.current.spotHistoryWhole).toBe(false);
      // The start's refresh and the read of the whole record both wait for the first frame to be on screen.
      expect(rounds).toHaveLength(0);
      expect(wholeRead).not.toHaveBeenCalled();
      await act(async () => {
        for (const frame of frames.splice(0)) frame(0);
        await new Promise((resolve) => setTimeout(resolve, 0));
      });
      expect(rounds[0].args.references.gold).toEqual({ value: stored[999].price, at: stored[999].time });
      await settle(rounds[0], { gold: quote(2500) });
      await act(async () => {
        await preloadSpotArchives();
      });
      expect(result.current.spotHistoryWhole).toBe(true);
      expect(result.current.spotHistory.gold.map((s) => s.price)).toEqual([...stored.map((s) => s.price), 2500]);
      await spotArchive.saved();

      spotArchive.close();
      Object.assign(spotArchive, createSpotArchive());
      await preloadSpotArchives();
      expect(loadSpotSamples('gold')).toHaveLength(1001);
    } finally {
      vi.unstubAllGlobals();
    }
  });

  it('refreshes at start on a page that paints no frame (a hidden window), a second late', async () => {
    vi.useFakeTimers({ toFake: ['setTimeout', 'clearTimeout', 'setInterval', 'clearInterval', 'Date'] });
    vi.stubGlobal('requestAnimationFrame', () => 0);
    pagePainted(false);
    try {
      const { calls, rounds } = scriptedCalls();
      renderHook(() => useFeedRefresh(calls));
      expect(rounds).toHaveLength(0);
      await act(async () => {
        vi.advanceTimersByTime(firstPaintLatestMs - 1);
      });
      expect(rounds).toHaveLength(0);
      await act(async () => {
        vi.advanceTimersByTime(1);
      });
      expect(rounds).toHaveLength(1);
    } finally {
      vi.unstubAllGlobals();
    }
  });

  it('refreshes at start and applies the five outcomes together once the slowest settles', async () => {
    const { calls, rounds } = scriptedCalls();
    localStorage.setItem(currencySettingsKey, JSON.stringify({ app: 'EUR', ounce: 'CHF' }));
    localStorage.setItem(aiSettingsKey, JSON.stringify({ provider: 'claude' }));
    const shown: boolean[] = [];
    const { result } = renderHook(() => {
      const feeds = useFeedRefresh(calls);
      shown.push(feeds.refreshing);
      return feeds;
    });
    expect(rounds).toHaveLength(1);
    expect(rounds[0].args).toMatchObject({ fxCodes: ['EUR', 'CHF', 'GBP'], appCode: 'EUR', aiProvider: 'claude' });
    // Under way from the first draw: starting it draws nothing again (the
    // dashboard would redraw every panel before its first frame is painted).
    expect(shown).toEqual([true]);
    expect(result.current.refreshTick).toBe(0);

    await act(async () => {
      rounds[0].gold.resolve(quote(2000));
      rounds[0].silver.reject(new HttpError(503, 'api.gold-api.com'));
      rounds[0].fx.resolve({ rates: { EUR: 0.9, GBP: 0.8, CHF: 0.88 }, date: '2024-03-05' });
      rounds[0].goldLt.resolve(null);
      await Promise.resolve();
    });
    expect(result.current.statuses.gold).toEqual({ data: null, error: null });

    await act(async () => {
      rounds[0].silverLt.reject(new Error('Gold API key not set — open ⚙ Data Sources'));
      await Promise.resolve();
    });
    const { statuses } = result.current;
    expect(statuses.gold).toEqual({ data: quote(2000), error: null });
    expect(statuses.silver).toEqual({ data: null, error: 'HttpError: HTTP 503 from api.gold-api.com' });
    expect(statuses.silverLt.error).toBe('Error: Gold API key not set — open ⚙ Data Sources');
    expect(result.current.refreshing).toBe(false);
    expect(result.current.lastRefreshAt).toBe(new Date(2024, 2, 5, 9, 5).getTime());
    expect(result.current.refreshTick).toBe(result.current.lastRefreshAt);
    expect(result.current.spotHistory.gold.map((s) => s.price)).toEqual([2000]);
    expect(result.current.spotHistory.silver).toEqual([]);
    expect(loadSpotSamples('gold').map((s) => s.price)).toEqual([2000]);
  });

  it('keeps a failing feed on its last value, appends AI readings, and lays AI rates over the last good ones', async () => {
    const { calls, rounds } = scriptedCalls();
    const { result } = renderHook(() => useFeedRefresh(calls));
    await settle(rounds[0], { gold: quote(2000), fx: { rates: { EUR: 0.9, GBP: 0.8 }, date: '2024-03-05' } });

    vi.setSystemTime(Date.now() + 1000);
    await act(async () => void result.current.refreshFeeds());
    await settle(rounds[1], {
      gold: quote(2010, true),
      silver: new Error('offline'),
      fx: { rates: { EUR: 0.92 }, date: '', viaAi: true },
    });
    expect(result.current.statuses.gold.data).toEqual(quote(2010, true));
    expect(result.current.statuses.silver).toEqual({ data: quote(1), error: 'Error: offline' });
    expect(result.current.statuses.fx).toEqual({ data: { rates: { EUR: 0.92, GBP: 0.8 }, date: '', viaAi: true }, error: null });
    expect(result.current.spotHistory.gold.map((s) => s.price)).toEqual([2000, 2010]);

    await act(async () => void result.current.refreshFeeds());
    await settle(rounds[2], { gold: new Error('down') });
    expect(result.current.statuses.gold).toEqual({ data: quote(2010, true), error: 'Error: down' });
    expect(result.current.statuses.fx.data).toEqual({ rates: {}, date: '' });
  });

  it('keeps the usable rates of a reply that lacks one asked for, and says which one on the FX dot', async () => {
    localStorage.setItem(currencySettingsKey, JSON.stringify({ app: 'EUR', ounce: 'JPY' }));
    // Frankfurter's v1 reply to /v1/latest?base=USD&symbols=... in the form its documentation
    // (https://frankfurter.dev/v1) gives; the rates are those of a recorded reply, with GBP taken out.
    const recorded = { amount: 1.0, base: 'USD', date: '2026-10-16', rates: { EUR: 0.88865, GBP: 0.75616, JPY: 158.02 } };
    const without = (...codes: string[]) => ({
      ...recorded,
      rates: Object.fromEntries(Object.entries(recorded.rates).filter(([code]) => !codes.includes(code))),
    });
    const { calls, rounds } = scriptedCalls();
    const { result } = renderHook(() => useFeedRefresh(calls));
    await settle(rounds[0], { fx: parseRates(without('GBP')) });
    expect(rounds[0].args.fxCodes).toEqual(['EUR', 'JPY', 'GBP']);
    expect(result.current.statuses.fx).toEqual({
      data: { rates: { EUR: 0.88865, JPY: 158.02 }, date: '2026-10-16' },
      error: 'Error: No usable GBP rate in the exchange-rate response',
    });

    await act(async () => void result.current.refreshFeeds());
    await settle(rounds[1], { fx: parseRates(without('GBP', 'EUR')) });
    expect(result.current.statuses.fx.error).toBe('Error: No usable EUR and GBP rates in the exchange-rate response');

    await act(async () => void result.current.refreshFeeds());
    await settle(rounds[2], { fx: parseRates(recorded) });
    expect(result.current.statuses.fx).toEqual({ data: parseRates(recorded), error: null });
  });

  it('hands each spot call the newest price and the rate call the newest rate that the feed itself brought, with its time', async () => {
    localStorage.setItem(currencySettingsKey, JSON.stringify({ app: 'EUR', ounce: 'USD' }));
    const { calls, rounds } = scriptedCalls();
    const { result } = renderHook(() => useFeedRefresh(calls));
    const t0 = Date.now();
    expect(rounds[0].args.references).toEqual({ gold: null, silver: null, fx: null });
    await settle(rounds[0], { gold: quote(2000), silver: new Error('down'), fx: { rates: { EUR: 0.9, GBP: 0.8 }, date: '' } });

    vi.setSystemTime(t0 + 60_000);
    await act(async () => void result.current.refreshFeeds());
    expect(rounds[1].args.references).toEqual({ gold: { value: 2000, at: t0 }, silver: null, fx: { value: 0.9, at: t0 } });
    await settle(rounds[1], { gold: quote(2010, true), fx: { rates: { EUR: 0.92 }, date: '', viaAi: true } });

    // The AI's gold price and euro rate are no reference: the feed's own of the first refresh stand.
    vi.setSystemTime(t0 + 120_000);
    await act(async () => void result.current.onCurrencyChange({ app: 'GBP', ounce: 'USD' }));
    expect(rounds[2].args.references).toEqual({
      gold: { value: 2000, at: t0 },
      silver: { value: 1, at: t0 + 60_000 },
      fx: { value: 0.8, at: t0 },
    });
    await settle(rounds[2], { gold: quote(1500, true), fx: new Error('down') });
    expect(result.current.spotHistory.gold.map((s) => [s.price, s.viaAi ?? false])).toEqual([
      [2000, false],
      [2010, true],
      [1500, true],
    ]);
    await act(async () => void result.current.onCurrencyChange({ app: 'EUR', ounce: 'USD' }));
    expect(rounds[3].args.references).toMatchObject({ gold: { value: 2000, at: t0 }, fx: { value: 0.9, at: t0 } });
  });

  it('an older refresh that ends later never overwrites the newer outcomes', async () => {
    const { calls, rounds } = scriptedCalls();
    const { result } = renderHook(() => useFeedRefresh(calls));
    await act(async () => void result.current.refreshFeeds());
    expect(rounds).toHaveLength(2);

    await settle(rounds[1], { gold: quote(2100), silver: new Error('newer failure') });
    expect(result.current.refreshing).toBe(false);
    await settle(rounds[0], { gold: quote(1900), silver: quote(25) });
    expect(result.current.statuses.gold.data).toEqual(quote(2100));
    expect(result.current.statuses.silver).toEqual({ data: null, error: 'Error: newer failure' });
    expect(result.current.spotHistory.gold.map((s) => s.price)).toEqual([2100]);
    expect(result.current.spotHistory.silver).toEqual([]);

    // a slot the newer refresh has not yet shown still takes the older outcome
    await act(async () => void result.current.refreshFeeds());
    await act(async () => void result.current.refreshFeeds());
    await settle(rounds[2], { gold: quote(2200) });
    expect(result.current.statuses.gold.data).toEqual(quote(2200));
    await settle(rounds[3], { gold: quote(2300) });
    expect(result.current.statuses.gold.data).toEqual(quote(2300));
  });

  describe('an AI reading is held to the newest price the feed itself brought', () => {
    const page = 'https://prices.example/gold';
    const claude = { ...defaultAiSettings, provider: 'claude' as const, apiKey: 'sk-ant' };
    const tooFar = (value: string, last: string) => `Error: AI reading ${value} is too far from the last price ${last} — not used`;
    const outside = (value: string) =>
      `Error: AI reading ${value} is outside the plausible range US$10.00/oz to US$100,000.00/oz — not used`;

    // Each refresh: a number is the gold feed's answer; "ai N" a failing feed and the AI reading N off the page.
    it.each([
      [
        '1,500 then 900 against 2,000: the second is refused',
        [2000, 'ai 1500', 'ai 900'],
        [2000, 1500],
        tooFar('US$900.00/oz', 'US$2,000.00/oz'),
      ],
      ['the feed back at 1,400 takes 900 near it', [2000, 'ai 1500', 1400, 'ai 900'], [2000, 1500, 1400, 900], null],
      ['an AI reading is no reference for the next', ['ai 2500', 'ai 1000'], [2500, 1000], null],
      ['a first start refuses an absurd reading', ['ai 1e300'], [], outside(writeUsdPerOz(1e300))],
      ['a first start refuses nothing as a price', ['ai 0.01'], [], outside('US$0.01/oz')],
    ])('%s', async (_what, steps, recorded, goldError) => {
      let step: number | string = steps[0];
      vi.stubGlobal('fetch', async (input: string) => {
        const url = String(input);
        if (url.endsWith('/price/XAU'))
          return typeof step === 'number' ? Response.json({ price: step }) : new Response('down', { status: 503 });
        if (url.endsWith('/price/XAG')) return Response.json({ price: 25 });
        if (url === page) return new Response('<body>Gold</body>');
        if (url.startsWith('https://api.anthropic.com/')) {
          return Response.json({ content: [{ type: 'text', text: `{"usd_per_oz": ${String(step).slice(3)}}` }] });
        }
        return Response.json({ rates: { GBP: 0.8 }, date: '2024-03-05' });
      });
      const calls: FeedCalls = {
        spot: (symbol, choice, _ai, reference) => fetchSpotWithFallback(symbol, { ...choice, aiUrl: page }, claude, reference),
        fx: (choice, codes, _ai, appCode, reference) => fetchFxWithFallback(choice, codes, claude, appCode, reference),
        longTerm: async () => null,
      };
      try {
        const { result } = renderHook(() => useFeedRefresh(calls));
        await vi.waitFor(() => expect(result.current.lastRefreshAt).not.toBeNull());
        for (step of steps.slice(1)) {
          vi.setSystemTime(Date.now() + 300_000);
          await act(() => result.current.refreshFeeds());
        }
        expect(result.current.spotHistory.gold.map((s) => s.price)).toEqual(recorded);
        expect(result.current.statuses.gold.error).toBe(goldError);
      } finally {
        vi.unstubAllGlobals();
      }
    });
  });

  it('runs every 300 s; settings and currency changes refresh at once without moving the timer', async () => {
    const { calls, rounds } = scriptedCalls();
    const { result, unmount } = renderHook(() => useFeedRefresh(calls));
    await settle(rounds[0], {});

    await act(async () => void vi.advanceTimersByTime(refreshPeriodMs - 1));
    expect(rounds).toHaveLength(1);
    await act(async () => void vi.advanceTimersByTime(1));
    expect(rounds).toHaveLength(2);

    localStorage.setItem(longTermFailKey, JSON.stringify({ goldLt: { id: 'x', at: 0, message: 'm' } }));
    const feeds = structuredClone(result.current.feedSettings);
    feeds.gold = { ...feeds.gold, provider: 'swissquote', aiUrl: 'https://page.example/' };
    await act(async () => void vi.advanceTimersByTime(100_000));
    act(() => result.current.onFeedSettingsChange(feeds));
    expect(rounds).toHaveLength(3);
    expect(rounds[2].args.goldChoice.provider).toBe('swissquote');
    expect(result.current.feedSettings.gold.provider).toBe('swissquote');
    expect(JSON.parse(localStorage.getItem(feedSettingsKey) ?? '{}').gold.provider).toBe('swissquote');
    expect(localStorage.getItem(longTermFailKey)).toBeNull();

    act(() => result.current.onCurrencyChange({ app: 'JPY', ounce: 'USD' }));
    expect(rounds).toHaveLength(4);
    expect(rounds[3].args.fxCodes).toEqual(['JPY', 'USD', 'GBP']);
    expect(JSON.parse(localStorage.getItem(currencySettingsKey) ?? '{}')).toEqual({ app: 'JPY', ounce: 'USD' });

    await act(async () => void vi.advanceTimersByTime(refreshPeriodMs - 100_001));
    expect(rounds).toHaveLength(4);
    await act(async () => void vi.advanceTimersByTime(1));
    expect(rounds).toHaveLength(5);
    expect(rounds[4].args).toMatchObject({ fxCodes: ['JPY', 'USD', 'GBP'] });
    expect(rounds[4].args.goldChoice.provider).toBe('swissquote');

    unmount();
    await act(async () => void vi.advanceTimersByTime(refreshPeriodMs * 3));
    expect(rounds).toHaveLength(5);
  });
});
