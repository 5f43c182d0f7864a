import { afterEach, describe, expect, it, vi } from 'vitest';
import { HttpError } from '../native/net';
import { chartReply } from '../testing/chart-reply';
import { hostileTimeList, usableTimesMs } from '../testing/hostile-times';
import { chartRangeOf, chartUrl, fetchSymbolHistory, parseChart } from './symbol-history';

afterEach(() => {
  vi.useRealTimers();
  vi.unstubAllGlobals();
});

describe('chartUrl', () => {
  it.each([
    ['AAPL', '1y', 'https://query1.finance.yahoo.com/v8/finance/chart/AAPL?range=1y&interval=1d'],
    ['^FTSE', '6m', 'https://query1.finance.yahoo.com/v8/finance/chart/%5EFTSE?range=6mo&interval=1d'],
    ['GC=F', 'all', 'https://query1.finance.yahoo.com/v8/finance/chart/GC%3DF?range=max&interval=1mo'],
    ['VWRP.L', '5y', 'https://query1.finance.yahoo.com/v8/finance/chart/VWRP.L?range=5y&interval=1wk'],
    ['BRK B', '24h', 'https://query1.finance.yahoo.com/v8/finance/chart/BRK%20B?range=5d&interval=5m'],
    ['X', '20y', 'https://query1.finance.yahoo.com/v8/finance/chart/X?range=max&interval=1mo'],
  ])('%s at %s', (symbol, range, url) => {
    expect(chartUrl(symbol, range)).toBe(url);
  });

  it.each(['3y', '', 'toString', '__proto__'])('a key outside the table (%j) asks for ten years', (key) => {
    expect(chartRangeOf(key)).toEqual({ range: '10y', interval: '1mo' });
  });
});

describe('parseChart', () => {
  const meta = { regularMarketPrice: 105, previousClose: 100, symbol: 'VWRP.L', currency: 'GBp', longName: 'Vanguard FTSE All-World' };

  it('with meta: the reported price against the reported previous close', () => {
    expect(parseChart(chartReply({ times: [10, 20, 30], closes: [98, 99, 104], meta }))).toEqual({
      history: [
        { t: 10_000, price: 98 },
        { t: 20_000, price: 99 },
        { t: 30_000, price: 104 },
      ],
      quote: { price: 105, previousClose: 100, changeAbs: 5, changePct: 5 },
      meta,
    });
  });

  it('without meta: the last usable close against the one before it', () => {
    const parsed = parseChart(chartReply({ times: [1, 2, 3, 4], closes: [10, 12, 16, null] }));
    expect(parsed?.quote).toEqual({ price: 16, previousClose: 12, changeAbs: 4, changePct: (4 / 12) * 100 });
    expect(parsed?.meta).toEqual({});
  });

  it('skips unusable points and keeps the reply order, repeats and all', () => {
    const parsed = parseChart(chartReply({ times: [5, 'x', 3, 3, null, 7, 8, 9], closes: [50, 1, 30, 31, 2, null, 0, -4, 99] }));
    expect(parsed?.history).toEqual([
      { t: 5000, price: 50 },
      { t: 3000, price: 30 },
      { t: 3000, price: 31 },
    ]);
  });

  it('drops a time that no date can hold, as it drops any other unreadable one', () => {
    const times = hostileTimeList('s');
    const parsed = parseChart(chartReply({ times, closes: times.map(() => 10) }));
    expect(parsed?.history.map((p) => p.t)).toEqual(usableTimesMs);
  });

  it.each([
    ['a previous close of 0', { previousClose: 0 }],
    ['a negative previous close', { previousClose: -2 }],
  ])('%s gives the history without a price line', (_name, m) => {
    const parsed = parseChart(chartReply({ times: [1, 2], closes: [5, 6], meta: m }));
    expect(parsed?.history).toHaveLength(2);
    expect(parsed?.quote).toBeNull();
  });

  it.each([
    ['0', 0],
    ['negative', -3],
    ['text', '105'],
    ['infinite (1e999 in the JSON)', JSON.parse('1e999') as number],
  ])('a reported price that is %s gives way to the last close', (_name, reported) => {
    const parsed = parseChart(chartReply({ times: [1, 2], closes: [5, 6], meta: { regularMarketPrice: reported, previousClose: 4 } }));
    expect(parsed?.quote).toEqual({ price: 6, previousClose: 4, changeAbs: 2, changePct: 50 });
  });

  it('an infinite previous close is not a number: the close before the last stands in', () => {
    const parsed = parseChart(chartReply({ times: [1, 2], closes: [5, 6], meta: { previousClose: JSON.parse('1e999') as number } }));
    expect(parsed?.quote?.previousClose).toBe(5);
  });

  it.each([
    ['no chart', {}],
    ['no result', { chart: { result: null, error: { code: 'Not Found' } } }],
    ['an empty result', { chart: { result: [] } }],
    ['one time only', chartReply({ times: [1], closes: [5] })],
    ['times that are not a list', chartReply({ times: {} as never, closes: [5, 6] })],
    ['closes that are not a list', chartReply({ times: [1, 2], closes: 'x' as never })],
    ['no indicators', { chart: { result: [{ timestamp: [1, 2] }] } }],
    ['one usable point', chartReply({ times: [1, 2, 3], closes: [5, null, 0] })],
    ['not an object', [1, 2]],
  ])('%s gives null', (_name, body) => {
    expect(parseChart(body)).toBeNull();
  });
});

function stubFetch(answer: (url: string) => Promise<Response>) {
  const urls: string[] = [];
  vi.stubGlobal('fetch', (input: string | URL) => {
    urls.push(String(input));
    return answer(String(input));
  });
  return urls;
}

const json = (body: unknown, status = 200) => Promise.resolve(new Response(JSON.stringify(body), { status }));

describe('fetchSymbolHistory', () => {
  it.each([
    [
      'the reported symbol, currency and long name',
      { symbol: 'VWRP.L', currency: 'GBp', longName: 'Vanguard FTSE All-World', shortName: 'VANGUARD' },
      { symbol: 'VWRP.L', currency: 'GBp', name: 'Vanguard FTSE All-World' },
    ],
    ['the short name without a long one', { shortName: 'VANGUARD', longName: null }, { symbol: 'vwrp', currency: 'USD', name: 'VANGUARD' }],
    ['the asked symbol without names', {}, { symbol: 'vwrp', currency: 'USD', name: 'vwrp' }],
  ])('%s', async (_name, meta, expected) => {
    const urls = stubFetch(() => json(chartReply({ times: [1, 2], closes: [3, 4], meta })));
    await expect(fetchSymbolHistory('vwrp', 'all')).resolves.toEqual({
      ...expected,
      history: [
        { t: 1000, price: 3 },
        { t: 2000, price: 4 },
      ],
    });
    expect(urls).toEqual(['https://query1.finance.yahoo.com/v8/finance/chart/vwrp?range=max&interval=1mo']);
  });

  it('fails with an HttpError naming the status and host', async () => {
    stubFetch(() => json({ chart: { result: null } }, 404));
    const failure = fetchSymbolHistory('NOPE', '1y');
    await expect(failure).rejects.toBeInstanceOf(HttpError);
    await expect(failure).rejects.toThrow('HTTP 404 from query1.finance.yahoo.com');
  });

  it.each([
    ['a reply it cannot read', () => json({ chart: { result: [] } }), 'unrecognised response shape for ^TYX'],
    ['a body that is not JSON', () => Promise.resolve(new Response('<html>', { status: 200 })), /JSON/],
  ])('fails on %s', async (_name, answer, message) => {
    stubFetch(answer);
    await expect(fetchSymbolHistory('^TYX', 'all')).rejects.toThrow(message);
  });

  it('a host that never answers fails after 20 s', async () => {
    vi.useFakeTimers();
    stubFetch(() => new Promise<Response>(() => {}));
    const failure = fetchSymbolHistory('^GSPC', 'all').catch((e: unknown) => e);
    await vi.advanceTimersByTimeAsync(20_000);
    expect(await failure).toMatchObject({ message: 'query1.finance.yahoo.com did not answer within 20 s' });
  });
});
