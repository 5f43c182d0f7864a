import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import type { FeedChoice } from './feed-types';
import { failureText } from '../shared/failure-text';
import { chartReply } from '../testing/chart-reply';
import { hostileTimeList, usableTimesMs } from '../testing/hostile-times';
import { useMemoryStorage } from '../testing/memory-storage';
import { parseChartHistory, parseGoldApiHistory, parseOhlc24h } from './long-term-parsers';
import { cachedLongTermHistory, clearLongTermFailures, loadLongTermHistory } from './long-term';
import { cachedOhlc, fetchOhlc24h } from './ohlc-24h';
import { loadMetalRange, saveMetalRange } from '../metals/metal-range';

type Answer = { status?: number; body?: unknown } | 'network' | 'hang';

interface Seen {
  url: URL;
  headers: Headers;
}

let storage: ReturnType<typeof useMemoryStorage>;

function serve(...answers: Answer[]) {
  const seen: Seen[] = [];
  vi.stubGlobal('fetch', async (input: string | URL, init?: RequestInit) => {
    seen.push({ url: new URL(String(input)), headers: new Headers(init?.headers) });
    const answer = answers[Math.min(seen.length - 1, answers.length - 1)];
    if (answer === 'network') throw new TypeError('Failed to fetch');
    if (answer === 'hang') return new Promise<Response>(() => {});
    return new Response(JSON.stringify(answer.body ?? null), { status: answer.status ?? 200 });
  });
  return seen;
}

const gapi = (apiKey = 'key-1'): FeedChoice => ({ provider: 'gold-api-history', customUrl: '', aiUrl: '', apiKey });
const custom = (customUrl: string): FeedChoice => ({ provider: 'custom', customUrl, aiUrl: '', apiKey: '' });
const months = [
  { year_month: '2024-02', avg_price: 2030.5 },
  { year_month: '2024-01', avg_price: '2040.25' },
];

const now = Date.UTC(2025, 5, 1, 12, 0, 0);

beforeEach(() => {
  vi.useFakeTimers({ toFake: ['Date'] });
  vi.setSystemTime(now);
  storage = useMemoryStorage();
});
afterEach(() => {
  vi.useRealTimers();
  vi.unstubAllGlobals();
});

describe('readers', () => {
  it('parseGoldApiHistory skips bad months and prices, reads leading numbers, sorts by time', () => {
    const reply = [
      { year_month: '2024-03', avg_price: ' 34.5 oz' },
      { year_month: '2024-00', avg_price: 10 },
      { year_month: '2024-13', avg_price: 10 },
      { year_month: '2024-3', avg_price: 10 },
      { year_month: '2024-01', avg_price: 0 },
      { year_month: '2023-12', avg_price: 30 },
      null,
    ];
    expect(parseGoldApiHistory(reply)).toEqual([
      { t: Date.UTC(2023, 11, 1), price: 30 },
      { t: Date.UTC(2024, 2, 1), price: 34.5 },
    ]);
    expect(parseGoldApiHistory({ data: [] })).toBeNull();
    expect(parseGoldApiHistory([{ year_month: '2024-03', avg_price: 1 }])).toBeNull();
  });

  it.each([
    [
      chartReply({ times: [1700000000, 1700086400, 1700172800], closes: [10, null, 12] }),
      [
        { t: 1700000000000, price: 10 },
        { t: 1700172800000, price: 12 },
      ],
    ],
    [
      chartReply({ times: [1700086400, 1700000000], closes: [2, 1] }),
      [
        { t: 1700086400000, price: 2 },
        { t: 1700000000000, price: 1 },
      ],
    ],
    [chartReply({ times: [1700000000, 1700086400], closes: [10, null] }), null],
    [chartReply({ times: [1700000000], closes: [10] }), null],
    [chartReply({ times: [1, 2], closes: 'x' as unknown as unknown[] }), null],
    [{ chart: { result: [] } }, null],
  ])('parseChartHistory case %#', (reply, expected) => {
    expect(parseChartHistory(reply)).toEqual(expected);
  });

  it('drops a time that no date can hold, from a reply and from the cache', () => {
    const times = hostileTimeList('s');
    expect(parseChartHistory(chartReply({ times, closes: times.map(() => 5) }))?.map((p) => p.t)).toEqual(
      usableTimesMs.filter((t) => t > 0),
    );
    const data = hostileTimeList().map((t) => ({ t, price: 5 }));
    storage.setItem('merovale-lt-cache-v1', JSON.stringify({ goldLt: { url: 'gapi:XAU:full', at: now, data } }));
    expect(cachedLongTermHistory('goldLt', gapi())?.map((p) => p.t)).toEqual(usableTimesMs);
  });

  it('parseOhlc24h computes the change when the reply has none and refuses a zero', () => {
    expect(parseOhlc24h({ open: 100, high: 105, low: 99, close: 103 }, now)).toEqual({
      open: 100,
      high: 105,
      low: 99,
      close: 103,
      changePct: 3,
      at: now,
    });
    expect(parseOhlc24h({ open: 100, high: 105, low: 99, close: 103, openCloseChangePercent: 2.9 }, now)?.changePct).toBe(2.9);
    expect(parseOhlc24h({ open: 100, high: 105, low: 0, close: 103 }, now)).toBeNull();
  });
});

describe('loadLongTermHistory', () => {
  it.each([
    ['off', { provider: 'off', customUrl: 'https://x.test', aiUrl: '', apiKey: 'k' }],
    ['a blank custom URL', custom('   ')],
  ])('%s makes no request and no failure', async (_, choice) => {
    const seen = serve({ body: months });
    await expect(loadLongTermHistory('goldLt', choice)).resolves.toBeNull();
    expect(seen).toHaveLength(0);
    expect(storage.getItem('merovale-lt-fail-v1')).toBeNull();
  });

  it('asks Gold API for the whole history first, with the key header, and caches the series', async () => {
    const seen = serve({ body: months });
    const series = await loadLongTermHistory('silverLt', gapi(' key-1 '));
    expect(series).toEqual([
      { t: Date.UTC(2024, 0, 1), price: 2040.25 },
      { t: Date.UTC(2024, 1, 1), price: 2030.5 },
    ]);
    expect(seen).toHaveLength(1);
    expect(seen[0].url.origin + seen[0].url.pathname).toBe('https://api.gold-api.com/history');
    expect(seen[0].url.search).toBe(`?symbol=XAG&startTimestamp=0&endTimestamp=${now / 1000}&groupBy=month&aggregation=avg&orderBy=asc`);
    expect(seen[0].headers.get('x-api-key')).toBe('key-1');
    expect(seen[0].headers.get('accept')).toBe('application/json');

    vi.setSystemTime(now + 86_399_999);
    await expect(loadLongTermHistory('silverLt', gapi())).resolves.toEqual(series);
    expect(seen).toHaveLength(1);
    vi.setSystemTime(now + 86_400_000);
    await loadLongTermHistory('silverLt', gapi());
    expect(seen).toHaveLength(2);
  });

  it('overlapping loads of one source share a request and its failure; another key or a later load asks again', async () => {
    const seen = serve({ body: months }, { status: 503 }, { status: 503 });
    const [a, b, other] = await Promise.all([
      loadLongTermHistory('goldLt', gapi()),
      loadLongTermHistory('goldLt', gapi(' key-1')),
      loadLongTermHistory('goldLt', gapi('key-2')).catch((e: unknown) => failureText(e)),
    ]);
    expect(a).toHaveLength(2);
    expect(b).toBe(a);
    expect(other).toBe('HttpError: HTTP 503 from api.gold-api.com');
    expect(seen.map((s) => s.headers.get('x-api-key'))).toEqual(['key-1', 'key-2', 'key-2']);

    const failures = await Promise.all(
      [1, 2].map(() => loadLongTermHistory('silverLt', custom('https://127.0.0.1:8443/lt')).catch(failureText)),
    );
    expect(failures).toEqual(['HttpError: HTTP 503 from 127.0.0.1:8443', 'HttpError: HTTP 503 from 127.0.0.1:8443']);
    expect(seen).toHaveLength(4);
    // Settled loads are no longer shared: this one reads the cache the first one filled.
    await expect(loadLongTermHistory('goldLt', gapi())).resolves.toEqual(a);
    expect(seen).toHaveLength(4);
  });

  it.each([
    ['a 500', { status: 500, body: {} }],
    ['fewer than 2 usable months', { body: [months[0]] }],
  ])('after %s the second start point is now minus twenty years of 366 days', async (_, first) => {
    const seen = serve(first, { body: months });
    await expect(loadLongTermHistory('goldLt', gapi())).resolves.toHaveLength(2);
    expect(seen.map((s) => s.url.searchParams.get('startTimestamp'))).toEqual(['0', String(now / 1000 - 632_448_000)]);
  });

  it.each([
    ['the host calls off (its page went away)', 'Request canceled', custom('https://127.0.0.1:8443/lt')],
    ['the page calls off', new Error('Request cancelled'), gapi()],
  ])('a request %s is not remembered as the source failing: the next load asks again', async (_, failure, choice) => {
    let asked = 0;
    vi.stubGlobal('fetch', async () => {
      asked += 1;
      if (asked === 1) throw failure;
      return new Response(
        JSON.stringify(choice.provider === 'custom' ? chartReply({ times: [1700000000, 1700086400], closes: [1, 2] }) : months),
      );
    });
    await expect(loadLongTermHistory('goldLt', choice)).rejects.toBe(failure);
    expect(asked).toBe(1);
    expect(storage.getItem('merovale-lt-fail-v1')).toBeNull();
    await expect(loadLongTermHistory('goldLt', choice)).resolves.toHaveLength(2);
    expect(asked).toBe(2);
  });

  it.each([401, 403, 429])('a %i stops at the first start point and is replayed for 30 minutes with the same text', async (status) => {
    const seen = serve({ status, body: { error: 'no' } });
    const first = await loadLongTermHistory('goldLt', gapi()).catch((e: unknown) => e);
    expect(failureText(first)).toBe(`HttpError: HTTP ${status} from api.gold-api.com`);
    expect(seen).toHaveLength(1);

    vi.setSystemTime(now + 1_799_999);
    const replay = await loadLongTermHistory('goldLt', gapi()).catch((e: unknown) => e);
    expect(failureText(replay)).toBe(failureText(first));
    expect(replay).toMatchObject({ name: 'HttpError', status });
    expect(seen).toHaveLength(1);

    clearLongTermFailures();
    await loadLongTermHistory('goldLt', gapi()).catch(() => undefined);
    expect(seen).toHaveLength(2);
  });

  it.each([
    ['no network at all', ['network', 'network'] as Answer[], 'Error: Gold API history request failed', 2],
    ['useless replies', [{ body: [] }, { body: [] }] as Answer[], 'Error: No usable history in the Gold API response', 2],
    ['a 500 then no network', [{ status: 500 }, 'network'] as Answer[], 'Error: Gold API history request failed', 2],
    ['no network then a 404', ['network', { status: 404 }] as Answer[], 'HttpError: HTTP 404 from api.gold-api.com', 2],
  ])('%s is reported as "%s"', async (_, answers, text, requests) => {
    const seen = serve(...answers);
    const failure = await loadLongTermHistory('goldLt', gapi()).catch((e: unknown) => e);
    expect(failureText(failure)).toBe(text);
    expect(seen).toHaveLength(requests);
    const memo = JSON.parse(storage.getItem('merovale-lt-fail-v1') ?? '{}');
    expect(memo.goldLt).toEqual({ id: 'gapi:XAU:full', at: now, message: text });
  });

  it.each([
    ['Gold API', gapi(), 'api.gold-api.com', 'gapi:XAU:full'],
    ['a custom URL', custom('https://127.0.0.1:8443/never'), '127.0.0.1:8443', 'https://127.0.0.1:8443/never'],
  ])('%s that never answers fails after 20 s, tries no second start and is remembered', async (_, choice, host, id) => {
    vi.useFakeTimers();
    vi.setSystemTime(now);
    const seen = serve('hang', { body: months });
    const outcome = loadLongTermHistory('goldLt', choice).catch((e: unknown) => e);
    await vi.advanceTimersByTimeAsync(20_000);
    const text = `Error: ${host} did not answer within 20 s`;
    expect(failureText(await outcome)).toBe(text);
    expect(seen).toHaveLength(1);
    const memo = JSON.parse(storage.getItem('merovale-lt-fail-v1') ?? '{}');
    expect(memo.goldLt).toEqual({ id, at: now, message: text });
  });

  it('a cache or a remembered failure stamped in the future (clock put back) counts as old', async () => {
    const future = now + 3_600_000;
    storage.setItem(
      'merovale-lt-fail-v1',
      JSON.stringify({ goldLt: { id: 'gapi:XAU:full', at: future, message: 'HttpError: HTTP 401 from api.gold-api.com' } }),
    );
    storage.setItem(
      'merovale-lt-cache-v1',
      JSON.stringify({
        silverLt: {
          url: 'gapi:XAG:full',
          at: future,
          data: [
            { t: 1, price: 1 },
            { t: 2, price: 2 },
          ],
        },
      }),
    );
    const seen = serve({ body: months });
    await expect(loadLongTermHistory('goldLt', gapi())).resolves.toHaveLength(2);
    await expect(loadLongTermHistory('silverLt', gapi())).resolves.toHaveLength(2);
    expect(seen).toHaveLength(2);
  });

  it('a missing key fails without a request, and that failure is remembered too', async () => {
    const seen = serve({ body: months });
    const failure = await loadLongTermHistory('goldLt', gapi('  ')).catch((e: unknown) => e);
    expect(failureText(failure)).toBe('Error: Gold API key not set — open ⚙ Data Sources');
    expect(failureText(await loadLongTermHistory('goldLt', gapi('  ')).catch((e: unknown) => e))).toBe(failureText(failure));
    expect(seen).toHaveLength(0);
  });

  it('a remembered failure of another source is not replayed', async () => {
    serve({ status: 401 });
    await loadLongTermHistory('goldLt', gapi()).catch(() => undefined);
    serve({ body: chartReply({ times: [1, 2], closes: [3, 4] }) });
    await expect(loadLongTermHistory('goldLt', custom('https://chart.example.test/h'))).resolves.toHaveLength(2);
  });

  it('a custom URL is fetched as it is and read as chart JSON', async () => {
    const seen = serve({ body: { price: 1 } });
    const failure = await loadLongTermHistory('goldLt', custom(' https://chart.example.test/h?r=max ')).catch((e: unknown) => e);
    expect(failureText(failure)).toBe('Error: Unrecognised long-term response format from custom URL');
    expect(seen[0].url.href).toBe('https://chart.example.test/h?r=max');
    expect(seen[0].headers.get('x-api-key')).toBeNull();
  });

  it("the two slots loading together keep each other's entries", async () => {
    serve({ body: months });
    await Promise.all([loadLongTermHistory('goldLt', gapi()), loadLongTermHistory('silverLt', gapi())]);
    const cache = JSON.parse(storage.getItem('merovale-lt-cache-v1') ?? '{}');
    expect(Object.keys(cache).sort()).toEqual(['goldLt', 'silverLt']);
    expect(cache.goldLt.url).toBe('gapi:XAU:full');
  });

  it.each([
    ['one point', { url: 'gapi:XAU:full', at: now, data: [{ t: 1, price: 1 }] }],
    [
      'no time',
      {
        url: 'gapi:XAU:full',
        data: [
          { t: 1, price: 1 },
          { t: 2, price: 2 },
        ],
      },
    ],
    [
      'another source',
      {
        url: 'https://old.test/',
        at: now,
        data: [
          { t: 1, price: 1 },
          { t: 2, price: 2 },
        ],
      },
    ],
    ['damaged points', { url: 'gapi:XAU:full', at: now, data: [null, { t: 'x', price: 2 }, { t: 3, price: 3 }] }],
  ])('a cached entry with %s is ignored and replaced by a fetch', async (_, entry) => {
    storage.setItem('merovale-lt-cache-v1', JSON.stringify({ goldLt: entry }));
    expect(cachedLongTermHistory('goldLt', gapi())).toBeNull();
    const seen = serve({ body: months });
    await loadLongTermHistory('goldLt', gapi());
    expect(seen).toHaveLength(1);
    expect(cachedLongTermHistory('goldLt', gapi())).toHaveLength(2);
  });

  it('reads a cache map that is not an object as empty', async () => {
    storage.setItem('merovale-lt-cache-v1', '[1,2]');
    storage.setItem('merovale-lt-fail-v1', 'null');
    serve({ body: months });
    await expect(loadLongTermHistory('goldLt', gapi())).resolves.toHaveLength(2);
  });
});

describe('fetchOhlc24h', () => {
  const ohlc = { open: 100, high: 105, low: 99, close: 103, openCloseChange: 3, openCloseChangePercent: 3 };

  it('needs a key; asks for the last 86,400 seconds; caches for 20 minutes', async () => {
    const seen = serve({ body: ohlc });
    await expect(fetchOhlc24h('goldLt', gapi(''))).resolves.toBeNull();
    await expect(fetchOhlc24h('goldLt', custom('https://x.test/'))).resolves.toBeNull();
    expect(seen).toHaveLength(0);

    const first = await fetchOhlc24h('goldLt', gapi());
    expect(first).toEqual({ open: 100, high: 105, low: 99, close: 103, changePct: 3, at: now });
    expect(seen[0].url.href).toBe(`https://api.gold-api.com/ohlc/XAU?startTimestamp=${now / 1000 - 86_400}&endTimestamp=${now / 1000}`);
    expect(seen[0].headers.get('x-api-key')).toBe('key-1');

    vi.setSystemTime(now + 1_199_999);
    await expect(fetchOhlc24h('goldLt', gapi())).resolves.toEqual(first);
    expect(seen).toHaveLength(1);
    vi.setSystemTime(now + 1_200_000);
    await fetchOhlc24h('goldLt', gapi());
    expect(seen).toHaveLength(2);
  });

  it('an unreadable reply gives the stored entry of any age, or none, and stores nothing', async () => {
    serve({ body: { ...ohlc, low: 0 } });
    await expect(fetchOhlc24h('silverLt', gapi())).resolves.toBeNull();
    const old = { open: 20, high: 21, low: 19, close: 20.5, changePct: 2.5, at: now - 86_400_000 * 3 };
    storage.setItem('merovale-ohlc-cache-v1', JSON.stringify({ silverLt: old }));
    await expect(fetchOhlc24h('silverLt', gapi())).resolves.toEqual(old);
    expect(cachedOhlc('silverLt')).toEqual(old);
  });

  it('overlapping asks of one slot and key share a request and its failure; another slot or key asks again, a later ask reads the cache', async () => {
    const seen = serve({ status: 503 }, { body: ohlc });
    const failures = await Promise.all([1, 2].map(() => fetchOhlc24h('goldLt', gapi()).catch(failureText)));
    expect(failures).toEqual(['HttpError: HTTP 503 from api.gold-api.com', 'HttpError: HTTP 503 from api.gold-api.com']);
    expect(seen).toHaveLength(1);
    const [a, b, silver, otherKey] = await Promise.all([
      fetchOhlc24h('goldLt', gapi()),
      fetchOhlc24h('goldLt', gapi('key-1 ')),
      fetchOhlc24h('silverLt', gapi()),
      fetchOhlc24h('goldLt', gapi('key-2')),
    ]);
    expect(b).toBe(a);
    expect(silver).toEqual(a);
    expect(otherKey).toEqual(a);
    expect(seen.map((s) => s.url.pathname)).toEqual(['/ohlc/XAU', '/ohlc/XAU', '/ohlc/XAG', '/ohlc/XAU']);
    await fetchOhlc24h('goldLt', gapi());
    expect(seen).toHaveLength(4);
  });

  it('a failed request goes to the caller', async () => {
    serve({ status: 429 });
    await expect(fetchOhlc24h('goldLt', gapi())).rejects.toThrow('HTTP 429 from api.gold-api.com');
  });
});

describe('metal ranges', () => {
  it('reads the metal key, then the shared one, else 10y; writes only the metal key', () => {
    expect(loadMetalRange('gold')).toBe('10y');
    storage.setItem('merovale-lt-range-v1', '5y');
    expect([loadMetalRange('gold'), loadMetalRange('silver')]).toEqual(['5y', '5y']);
    storage.setItem('merovale-lt-range-gold-v1', '55y');
    storage.setItem('merovale-lt-range-silver-v1', '"1y"');
    expect([loadMetalRange('gold'), loadMetalRange('silver')]).toEqual(['55y', '5y']);
    saveMetalRange('silver', '24h');
    expect(storage.getItem('merovale-lt-range-silver-v1')).toBe('24h');
    expect(storage.getItem('merovale-lt-range-v1')).toBe('5y');
  });
});
