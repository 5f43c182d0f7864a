import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { chartReply } from '../testing/chart-reply';
import { useMemoryStorage, type MemoryStorage } from '../testing/memory-storage';
import { marketSeriesTable, type MarketSeries, type SeriesState } from './market-series';
import {
  createSeriesRunner,
  derivedSeries,
  GbpPerUsdCache,
  gbpPerUsdOn,
  type LoadedSeries,
  parseGbpPerUsd,
  loadAllSeries,
  loadSeries,
} from './series-loading';
import { flush } from '../testing/flush';
import { json } from '../testing/fetch-stub';

type Reply = Response | Promise<Response>;

const day = 86_400_000;
const utc = (y: number, m: number, d: number) => Date.UTC(y, m - 1, d);

// Gold closes on a Friday, a Sunday, a Wednesday and a month later; 0 marks a gap in the service's data.
const goldTimes = [utc(2024, 3, 1), utc(2024, 3, 3), utc(2024, 3, 6), utc(2024, 4, 6)];
const goldCloses = [2000, 2100, 0, 2500];

interface Service {
  urls: string[];
  /** Overrides by request path prefix (symbol path or host). */
  answers: Map<string, () => Reply>;
}

function stubServices(): Service {
  const service: Service = { urls: [], answers: new Map() };
  vi.stubGlobal('fetch', async (input: string | URL) => {
    const url = new URL(String(input));
    service.urls.push(url.href);
    for (const [prefix, answer] of service.answers) if (url.href.includes(prefix)) return answer();
    if (url.host === 'query1.finance.yahoo.com') {
      const symbol = decodeURIComponent(url.pathname.split('/').pop() ?? '');
      if (symbol === 'GC=F') return json(chartReply({ times: goldTimes.map((t) => t / 1000), closes: goldCloses }));
      return json(chartReply({ times: [utc(2020, 1, 1) / 1000, utc(2024, 1, 1) / 1000], closes: [100, 150] }));
    }
    if (url.host === 'api.frankfurter.app') {
      // Friday's rate; none for the weekend; Wednesday's rate of 0 is junk.
      return json({ amount: 1, base: 'USD', rates: { '2024-03-01': { GBP: 0.8 }, '2024-03-06': { GBP: 0 }, '2024-03-05': { GBP: 0.75 } } });
    }
    return json({}, 404);
  });
  return service;
}

const series = (key: string): MarketSeries => marketSeriesTable.find((s) => s.key === key)!;
const chartUrlOf = (symbol: string) => `query1.finance.yahoo.com/v8/finance/chart/${encodeURIComponent(symbol)}?range=max&interval=1mo`;

let storage: MemoryStorage;
let service: Service;

beforeEach(() => {
  storage = useMemoryStorage();
  service = stubServices();
});

afterEach(() => {
  vi.useRealTimers();
  vi.unstubAllGlobals();
});

function useGoldFeed(customUrl: string) {
  storage.setItem('merovale-sources-v1', JSON.stringify({ goldLt: { provider: 'custom', customUrl } }));
}

describe('loadSeries', () => {
  it('with the gold feed off, gold and both derived series come from the chart service at its longest range', async () => {
    const gold = await loadSeries(series('gold'));
    expect(gold).toEqual({
      source: 'yahoo',
      history: [
        { t: goldTimes[0], price: 2000 },
        { t: goldTimes[1], price: 2100 },
        { t: goldTimes[3], price: 2500 },
      ],
    });
    const usd = await loadSeries(series('usd'));
    expect(usd.source).toBe('derived');
    expect(usd.history.map((p) => p.price)).toEqual([1 / 2000, 1 / 2100, 1 / 2500]);
    expect(service.urls.map((u) => u.replace('https://', ''))).toEqual([chartUrlOf('GC=F'), chartUrlOf('GC=F')]);
  });

  it.each([
    ['gives a series', 'gold-api', () => json(chartReply({ times: [2_592_000, 5_184_000], closes: [35, 36] }))],
    ['fails', 'yahoo', () => json({}, 503)],
    ['gives one point', 'yahoo', () => json(chartReply({ times: [2_592_000, 5_184_000], closes: [35, null] }))],
    ['answers junk', 'yahoo', () => new Response('<html>', { status: 200 })],
  ] as const)('the gold long-term feed that %s: the source is %s, with no error', async (_what, source, answer) => {
    useGoldFeed('https://lt.example.test/gold');
    service.answers.set('lt.example.test', answer);
    const gold = await loadSeries(series('gold'));
    expect(gold.source).toBe(source);
    expect(gold.history.length).toBeGreaterThanOrEqual(2);
  });

  it('a long-term series listed newest first is put in time order, its zero months dropped', async () => {
    useGoldFeed('https://lt.example.test/gold');
    service.answers.set('lt.example.test', () => json(chartReply({ times: [7_776_000, 5_184_000, 2_592_000], closes: [37, 0, 35] })));
    await expect(loadSeries(series('gold'))).resolves.toEqual({
      source: 'gold-api',
      history: [
        { t: 2_592_000_000, price: 35 },
        { t: 7_776_000_000, price: 37 },
      ],
    });
  });

  it('the symbol series ignore the long-term feed; a chart failure is the load failure', async () => {
    service.answers.set('%5EFTAS', () => json({}, 502));
    await expect(loadSeries(series('uk'))).rejects.toThrow('HTTP 502 from query1.finance.yahoo.com');
    await expect(loadSeries(series('bond'))).resolves.toMatchObject({ source: 'yahoo' });
    expect(service.urls.at(-1)).toBe(`https://${chartUrlOf('^TYX')}`);
  });
});

describe('the pound measured in gold', () => {
  it('takes the rate of the day or of up to 7 days before, and drops points without one', async () => {
    const cache = new GbpPerUsdCache();
    const gbp = await derivedSeries('gbp-vs-gold', () => cache.get());
    // Friday at 0.8; Sunday takes Friday's; Wednesday's 0 close is a gap; a month later has no rate within 7 days.
    expect(gbp).toEqual([
      { t: goldTimes[0], price: 1 / (2000 * 0.8) },
      { t: goldTimes[1], price: 1 / (2100 * 0.8) },
    ]);
    expect(service.urls.filter((u) => u.includes('frankfurter'))).toEqual([
      'https://api.frankfurter.app/v1/1999-01-04..?base=USD&symbols=GBP',
    ]);
  });

  it.each([
    ['the same day', utc(2024, 3, 1) + 23 * 3_600_000, 0.8],
    ['2 days on', utc(2024, 3, 3), 0.8],
    ['7 days on', utc(2024, 3, 12), 0.75],
    ['8 days on', utc(2024, 3, 14), null],
    ['the day before the first rate', utc(2024, 2, 29), null],
    ['a time that is no number', Number.NaN, null],
    ['the first instant a date can hold', -8.64e15, null],
  ])('gbpPerUsdOn: %s', (_what, time, rate) => {
    const map = new Map([
      ['2024-03-01', 0.8],
      ['2024-03-05', 0.75],
    ]);
    expect(gbpPerUsdOn(time, map)).toBe(rate);
  });

  it('the rate series keeps only the days a date can hold', () => {
    const rates = Object.fromEntries(
      ['2024-03-01', '+275760-09-14', '-271821-04-19', '2024-02-30', '1e20', '20240301', 'x', '-271821-04-20'].map((d) => [
        d,
        { GBP: 0.8 },
      ]),
    );
    expect([...parseGbpPerUsd({ rates }).keys()]).toEqual(['2024-03-01']);
  });

  it('a gold failure fails it; a failing rate series fails it alone', async () => {
    service.answers.set('frankfurter', () => json({ message: 'down' }, 500));
    await expect(derivedSeries('gbp-vs-gold', () => new GbpPerUsdCache().get())).rejects.toThrow('HTTP 500 from api.frankfurter.app');
    await expect(derivedSeries('usd-vs-gold')).resolves.toHaveLength(3);
    service.answers.set('GC%3DF', () => json({}, 503));
    await expect(derivedSeries('usd-vs-gold')).rejects.toThrow('HTTP 503 from query1.finance.yahoo.com');
  });
});

describe('the GBP-per-USD map', () => {
  const asked = () => service.urls.filter((u) => u.includes('frankfurter')).length;

  it('is asked for once, then served from memory for a day, then renewed', async () => {
    vi.useFakeTimers({ toFake: ['Date'] });
    vi.setSystemTime(utc(2026, 12, 16));
    const cache = new GbpPerUsdCache();
    const first = await cache.get();
    expect([...first]).toEqual([
      ['2024-03-01', 0.8],
      ['2024-03-05', 0.75],
    ]);
    await cache.get();
    vi.setSystemTime(utc(2026, 12, 16) + day - 1);
    await cache.get();
    expect(asked()).toBe(1);
    vi.setSystemTime(utc(2026, 12, 17));
    service.answers.set('frankfurter', () => json({ rates: { '2026-12-16': { GBP: 0.79 } } }));
    expect([...(await cache.get())]).toEqual([['2026-12-16', 0.79]]);
    expect(asked()).toBe(2);
  });

  it('a failed first request remembers nothing; a failed renewal keeps the older map serving', async () => {
    vi.useFakeTimers({ toFake: ['Date'] });
    vi.setSystemTime(utc(2026, 12, 16));
    const cache = new GbpPerUsdCache();
    service.answers.set('frankfurter', () => new Response('not json', { status: 200 }));
    await expect(cache.get()).rejects.toThrow(SyntaxError);
    service.answers.delete('frankfurter');
    const held = await cache.get();
    expect(asked()).toBe(2);
    vi.setSystemTime(utc(2026, 12, 18));
    service.answers.set('frankfurter', () => json({}, 503));
    await expect(cache.get()).resolves.toBe(held);
    expect(asked()).toBe(3);
  });

  it('a reply without rates gives an empty map, so the pound series is simply empty', async () => {
    service.answers.set('frankfurter', () => json({ amount: 1, base: 'USD' }));
    const cache = new GbpPerUsdCache();
    await expect(derivedSeries('gbp-vs-gold', () => cache.get())).resolves.toEqual([]);
  });
});

describe('a load run', () => {
  const older: Record<string, SeriesState> = {
    gold: {
      history: [
        { t: 1, price: 1 },
        { t: 2, price: 2 },
      ],
      source: 'gold-api',
      error: null,
    },
    usd: {
      history: [
        { t: 1, price: 1 },
        { t: 2, price: 0.5 },
      ],
      source: 'derived',
      error: 'earlier',
    },
  };

  it('a gold failure keeps the older gold, USD and GBP lines, each with the error; the rest load', async () => {
    service.answers.set('GC%3DF', () => json({}, 503));
    const states = await loadAllSeries(older);
    expect(Object.keys(states)).toEqual(marketSeriesTable.map((s) => s.key));
    const error = 'HTTP 503 from query1.finance.yahoo.com';
    expect(states.gold).toEqual({ ...older.gold, error });
    expect(states.usd).toEqual({ ...older.usd, error });
    expect(states.gbp).toEqual({ history: null, source: null, error });
    expect(states.us).toMatchObject({ source: 'yahoo', error: null });
    expect(states.us.history).toHaveLength(2);
  });

  it('a failure that is not an error object is kept in its text form', async () => {
    const states = await loadAllSeries({}, (s) =>
      s.key === 'eu' ? Promise.reject('socket closed') : Promise.resolve({ history: [], source: 'yahoo' }),
    );
    expect(states.eu).toEqual({ history: null, source: null, error: 'socket closed' });
  });

  it('a series that never answers is cut off after 20 s while the others are drawn', async () => {
    vi.useFakeTimers();
    service.answers.set('%5EFTAS', () => new Promise<Response>(() => {}));
    let states: Record<string, SeriesState> | null = null;
    void loadAllSeries({}).then((s) => (states = s));
    await vi.advanceTimersByTimeAsync(19_999);
    expect(states).toBeNull();
    await vi.advanceTimersByTimeAsync(1);
    expect(states!.uk).toEqual({ history: null, source: null, error: 'query1.finance.yahoo.com did not answer within 20 s' });
    expect(Object.values(states!).filter((s) => s.error === null)).toHaveLength(10);
  });
});

describe('overlapping runs', () => {
  /** A load whose answers the test hands out, per run. */
  function heldLoads() {
    const runs: ((answer: LoadedSeries) => void)[][] = [];
    let current: ((answer: LoadedSeries) => void)[] = [];
    const load = () =>
      new Promise<LoadedSeries>((resolve) => {
        current.push(resolve);
        if (current.length === marketSeriesTable.length) {
          runs.push(current);
          current = [];
        }
      });
    const finish = (run: number, price: number) => {
      for (const resolve of runs[run])
        resolve({
          history: [
            { t: 1, price },
            { t: 2, price },
          ],
          source: 'yahoo',
        });
    };
    return { load, finish };
  }

  it('an older run that ends last changes nothing, and only the newest clears the loading flag', async () => {
    const { load, finish } = heldLoads();
    const applied: number[] = [];
    const loading: boolean[] = [];
    const runner = createSeriesRunner(
      (states) => applied.push(states.us.history![0].price),
      (on) => loading.push(on),
      load,
    );
    runner.start({});
    runner.start({});
    finish(1, 2);
    await vi.waitFor(() => expect(applied).toEqual([2]));
    finish(0, 1);
    await flush();
    expect(applied).toEqual([2]);
    expect(loading).toEqual([true, true, false]);
  });

  it('a run that ends after the card has gone changes nothing', async () => {
    const { load, finish } = heldLoads();
    const applied: unknown[] = [];
    const runner = createSeriesRunner(
      (s) => applied.push(s),
      () => {},
      load,
    );
    runner.start({});
    runner.dispose();
    finish(0, 1);
    await flush();
    expect(applied).toEqual([]);
  });
});
