import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { useMemoryStorage, type MemoryStorage } from '../testing/memory-storage';
import { chartReply } from '../testing/chart-reply';
import { json, stubFetch } from '../testing/fetch-stub';
import { refreshTracker, resolveSymbol, searchSymbols, trackerRequestUrl } from './tracker-requests';
import { loadTrackerCache, saveTrackers, type Tracker, type TrackerSourceSettings } from './tracker-store';

const yahoo: TrackerSourceSettings = { provider: 'yahoo', customUrl: '' };
const custom = (customUrl: string): TrackerSourceSettings => ({ provider: 'custom', customUrl });

const notFound = () => json({ chart: { result: null, error: { code: 'Not Found', description: 'No data found' } } }, 404);

let storage: MemoryStorage;

beforeEach(() => {
  storage = useMemoryStorage();
});

afterEach(() => {
  vi.useRealTimers();
  vi.unstubAllGlobals();
});

describe('trackerRequestUrl', () => {
  it.each([
    [
      'every placeholder, every time',
      'https://q.example/{symbol}/{symbol}?r={range}&i={interval}&again={range}',
      'GC=F',
      '5y',
      'https://q.example/GC%3DF/GC%3DF?r=5y&i=1wk&again=5y',
    ],
    ['the symbol encoded', 'https://q.example/c?s={symbol}', '^FTSE', '1y', 'https://q.example/c?s=%5EFTSE'],
    ['blanks kept, not trimmed', '  https://q.example/{symbol}  ', 'AAPL', '6m', '  https://q.example/AAPL  '],
    [
      'other braces left alone',
      'https://q.example/{Symbol}/{sym{range}bol}/{interval',
      'X',
      'all',
      'https://q.example/{Symbol}/{symmaxbol}/{interval',
    ],
    ['dollar signs in the template kept', 'https://q.example/$&/{symbol}', 'A$B', '20y', 'https://q.example/$&/A%24B'],
    ['no placeholders at all', 'https://q.example/fixed', 'AAPL', '1y', 'https://q.example/fixed'],
    ['the empty template', '', 'AAPL', '1y', ''],
  ])('custom: %s', (_name, template, symbol, range, url) => {
    expect(trackerRequestUrl(symbol, range, custom(template))).toBe(url);
  });

  it('yahoo ignores a stored template', () => {
    expect(trackerRequestUrl('VWRP.L', '10y', { provider: 'yahoo', customUrl: 'https://q.example/{symbol}' })).toBe(
      'https://query1.finance.yahoo.com/v8/finance/chart/VWRP.L?range=10y&interval=1mo',
    );
  });
});

const aapl: Tracker = { id: 'ta', symbol: 'AAPL', name: 'Apple Inc.', currency: 'USD', range: '1y' };
const goodReply = chartReply({
  times: [1, 2, 3],
  closes: [180, 181, 182.5],
  meta: { regularMarketPrice: 183, previousClose: 182, currency: 'USD' },
});

describe('refreshTracker', () => {
  it('a good answer is shown and cached under the tracker and range', async () => {
    saveTrackers([aapl]);
    const urls = stubFetch(() => json(goodReply));
    const state = await refreshTracker(aapl, yahoo);
    expect(state).toMatchObject({ quote: { price: 183, previousClose: 182, changeAbs: 1 }, error: null });
    expect(state.history).toHaveLength(3);
    expect(urls).toEqual(['https://query1.finance.yahoo.com/v8/finance/chart/AAPL?range=1y&interval=1d']);
    expect(loadTrackerCache()).toEqual({
      'ta::1y': { quote: state.quote, history: state.history, currency: 'USD', updatedAt: state.updatedAt },
    });
  });

  it.each([
    ['no usable points', () => json(chartReply({ times: [1, 2], closes: [null, 0] })), 'unrecognised response shape'],
    ['an error status', () => json({}, 503), 'HTTP 503 from query1.finance.yahoo.com'],
    ['a body that is not JSON', () => new Response('<html>rate limited</html>'), /JSON/],
    [
      'a network failure',
      () => {
        throw new TypeError('Could not connect to server');
      },
      'Could not connect to server',
    ],
  ])('%s shows an error and keeps the older cache entry', async (_name, answer, error) => {
    saveTrackers([aapl]);
    const older = { quote: null, history: [], currency: 'USD', updatedAt: 1 };
    storage.setItem('merovale-mc-cache-v1', JSON.stringify({ 'ta::1y': older }));
    stubFetch(answer);
    const state = await refreshTracker(aapl, yahoo);
    expect(state).toMatchObject({ quote: null, history: null });
    expect(state.error).toMatch(error);
    expect(loadTrackerCache()).toEqual({ 'ta::1y': older });
  });

  it('an empty custom template asks nothing', async () => {
    const urls = stubFetch(() => json(goodReply));
    expect(await refreshTracker(aapl, custom(''))).toMatchObject({ quote: null, history: null, error: 'no url configured' });
    expect(urls).toEqual([]);
  });

  it('a good answer whose cache write fails is still shown', async () => {
    saveTrackers([aapl]);
    storage.failWrites = true;
    stubFetch(() => json(goodReply));
    expect(await refreshTracker(aapl, yahoo)).toMatchObject({ error: null, quote: { price: 183 } });
  });

  it('a host that never answers gives its tracker an error after 20 s', async () => {
    vi.useFakeTimers();
    stubFetch(() => new Promise<Response>(() => {}));
    const state = refreshTracker(aapl, custom('https://127.0.0.1:9/{symbol}'));
    await vi.advanceTimersByTimeAsync(20_000);
    expect(await state).toMatchObject({ quote: null, history: null, error: '127.0.0.1:9 did not answer within 20 s' });
  });
});

describe('resolveSymbol', () => {
  it.each([
    ['VWRP', ['VWRP', 'VWRP.L']],
    ['A', ['A', 'A.L']],
    ['ABCDEF', ['ABCDEF', 'ABCDEF.L']],
    ['BP2', ['BP2', 'BP2.L']],
    ['ABCDEFG', ['ABCDEFG']],
    ['BRK-B', ['BRK-B']],
    ['^FTSE', ['^FTSE']],
    ['GC=F', ['GC=F']],
    ['VWRP.L', ['VWRP.L']],
    ['BRK B', ['BRK B']],
    ['ÅBC', ['ÅBC']],
  ])('%s tries %j', async (symbol, tried) => {
    const urls = stubFetch(notFound);
    expect(await resolveSymbol(symbol, yahoo)).toBeNull();
    expect(urls.map((u) => decodeURIComponent(new URL(u).pathname.split('/').pop() ?? ''))).toEqual(tried);
  });

  it('takes the London listing as the service reports it', async () => {
    stubFetch((url) =>
      url.pathname.endsWith('/VWRP.L')
        ? json(
            chartReply({
              times: [1, 2],
              closes: [100, 101],
              meta: { symbol: 'VWRP.L', currency: 'GBp', shortName: 'VANGUARD FTSE ALL-WORLD' },
            }),
          )
        : notFound(),
    );
    expect(await resolveSymbol('VWRP', yahoo)).toEqual({ symbol: 'VWRP.L', name: 'VANGUARD FTSE ALL-WORLD', currency: 'GBp' });
  });

  it('a found symbol needs no retry; a reply without meta keeps the candidate', async () => {
    const urls = stubFetch(() => json(chartReply({ times: [1, 2], closes: [100, 101] })));
    expect(await resolveSymbol('AAPL', yahoo)).toEqual({ symbol: 'AAPL', name: 'AAPL', currency: 'USD' });
    expect(urls).toHaveLength(1);
  });

  it('a custom template is asked for 1y at 1d', async () => {
    const urls = stubFetch(notFound);
    await resolveSymbol('X', custom('https://q.example/{symbol}?r={range}&i={interval}'));
    expect(urls).toEqual(['https://q.example/X?r=1y&i=1d', 'https://q.example/X.L?r=1y&i=1d']);
  });
});

describe('searchSymbols', () => {
  const quotes = [
    { symbol: 'NEM', quoteType: 'EQUITY', longname: 'Newmont Corporation', shortname: 'Newmont', exchange: 'NYQ' },
    { symbol: 'GDX', quoteType: 'etf', shortname: 'VanEck Gold Miners ETF', exchange: 'PCX' },
    { symbol: 'GC=F', quoteType: 'FUTURE', shortname: 'Gold' },
    { symbol: 'XAUUSD=X', quoteType: 'CURRENCY' },
    { symbol: 'NOTYPE' },
    { quoteType: 'EQUITY', shortname: 'no symbol' },
    { symbol: '^HUI', quoteType: 'INDEX', longname: '', exchange: 7 },
    { symbol: 'FSAGX', quoteType: 'MutualFund', longname: 'Fidelity Select Gold' },
    'junk',
  ];

  it('keeps shares, funds and indices in reply order', async () => {
    const urls = stubFetch(() => json({ quotes, news: [] }));
    expect(await searchSymbols('  gold mining ', yahoo)).toEqual([
      { symbol: 'NEM', name: 'Newmont Corporation', exchange: 'NYQ', quoteType: 'EQUITY' },
      { symbol: 'GDX', name: 'VanEck Gold Miners ETF', exchange: 'PCX', quoteType: 'etf' },
      { symbol: '^HUI', name: '^HUI', exchange: '', quoteType: 'INDEX' },
      { symbol: 'FSAGX', name: 'Fidelity Select Gold', exchange: '', quoteType: 'MutualFund' },
    ]);
    expect(urls).toEqual(['https://query1.finance.yahoo.com/v1/finance/search?q=gold%20mining&quotesCount=8&newsCount=0']);
  });

  it.each([
    ['the custom source', custom('https://q.example/{symbol}'), 'gold', () => json({ quotes }), 0],
    ['blank text', yahoo, '   ', () => json({ quotes }), 0],
    ['an error status', yahoo, 'gold', () => json({ quotes }, 429), 1],
    ['a body that is not JSON', yahoo, 'gold', () => new Response('nope'), 1],
    ['a reply without quotes', yahoo, 'gold', () => json({ count: 0 }), 1],
  ])('%s gives no suggestions', async (_name, settings, text, answer, requests) => {
    const urls = stubFetch(answer);
    expect(await searchSymbols(text, settings)).toEqual([]);
    expect(urls).toHaveLength(requests);
  });
});
