import { afterEach, describe, expect, it, vi } from 'vitest';
import { parseRates } from './feed-parsers';
import { fxRate } from '../domain/currencies';
import { fetchFxRates, fetchSpot } from './feed-requests';
import type { FeedChoice } from '../domain/feed-types';

interface Reply {
  status?: number;
  body: unknown;
}

function stubFetch(reply: Reply) {
  const urls: string[] = [];
  vi.stubGlobal('fetch', async (input: string | URL) => {
    urls.push(String(input));
    const text = typeof reply.body === 'string' ? reply.body : JSON.stringify(reply.body);
    return new Response(text, { status: reply.status ?? 200 });
  });
  return urls;
}

function choice(provider: string, customUrl = ''): FeedChoice {
  return { provider, customUrl, aiUrl: '', apiKey: '' };
}

const chart = (price: unknown) => ({ chart: { result: [{ meta: { regularMarketPrice: price } }] } });
const swiss = (bid: unknown, ask: unknown, ts?: unknown) => [
  { topo: { platform: 'AT' }, spreadProfilePrices: [{ spreadProfile: 'standard', bid, ask }], ts },
];

afterEach(() => {
  vi.unstubAllGlobals();
});

describe('fetchSpot', () => {
  it.each([
    [
      'gold-api',
      'XAU',
      { name: 'Gold', price: 2345.6, symbol: 'XAU', updatedAt: '2024-03-05T14:07:09Z' },
      { usdPerOz: 2345.6, updatedAt: '2024-03-05T14:07:09Z' },
    ],
    ['gold-api', 'XAG', { price: 25, updatedAt: 17 }, { usdPerOz: 25, updatedAt: null }],
    ['swissquote', 'XAU', swiss(2000, 2002, 1709647629123), { usdPerOz: 2001, updatedAt: '2024-03-05T14:07:09.123Z' }],
    ['swissquote', 'XAU', swiss(2000, 2002), { usdPerOz: 2001, updatedAt: null }],
    ['swissquote', 'XAU', swiss(2000, 2002, 0), { usdPerOz: 2001, updatedAt: null }],
    ['custom', 'XAU', { price: 2100 }, { usdPerOz: 2100, updatedAt: null }],
    ['custom', 'XAU', swiss(10, 20), { usdPerOz: 15, updatedAt: null }],
    ['custom', 'XAG', chart(24.5), { usdPerOz: 24.5, updatedAt: null }],
  ])('%s %s reads %j', async (provider, symbol, body, quote) => {
    stubFetch({ body });
    await expect(fetchSpot(symbol as 'XAU' | 'XAG', choice(provider, ' https://feed.example.test/p '))).resolves.toEqual(quote);
  });

  it.each([
    ['gold-api', { price: 0 }, 'No usable XAU price in Gold API response'],
    ['gold-api', { price: -3 }, 'No usable XAU price in Gold API response'],
    ['gold-api', { price: '2000' }, 'No usable XAU price in Gold API response'],
    ['not-a-provider', [], 'No usable XAU price in Gold API response'],
    ['swissquote', swiss(0, 2002), 'No usable XAU price in Swissquote response'],
    ['swissquote', [{ spreadProfilePrices: [] }], 'No usable XAU price in Swissquote response'],
    ['custom', [{ price: 2000 }], 'Unrecognised response format from custom URL'],
    ['custom', chart(0), 'Unrecognised response format from custom URL'],
  ])('%s answering %j fails with "%s"', async (provider, body, message) => {
    stubFetch({ body });
    await expect(fetchSpot('XAU', choice(provider, 'https://feed.example.test/p'))).rejects.toThrow(message);
  });

  it('asks each service at its own path', async () => {
    const urls = stubFetch({ body: { price: 1 } });
    await fetchSpot('XAU', choice('gold-api'));
    await fetchSpot('XAG', choice('unknown-id'));
    await fetchSpot('XAG', choice('swissquote')).catch(() => undefined);
    await fetchSpot('XAU', choice('custom', '  https://feed.example.test/{symbol}?a=1  '));
    expect(urls).toEqual([
      'https://api.gold-api.com/price/XAU',
      'https://api.gold-api.com/price/XAG',
      'https://forex-data-feed.swissquote.com/public-quotes/bboquotes/instrument/XAG/USD',
      'https://feed.example.test/{symbol}?a=1',
    ]);
  });

  it('a blank custom URL fails before any request', async () => {
    const urls = stubFetch({ body: { price: 1 } });
    await expect(fetchSpot('XAU', choice('custom', '   '))).rejects.toThrow('Custom URL not set — open ⚙ Data Sources');
    await expect(fetchFxRates(choice('custom'), ['GBP'])).rejects.toThrow('Custom URL not set — open ⚙ Data Sources');
    expect(urls).toEqual([]);
  });

  it('an error status names the host with its port', async () => {
    stubFetch({ status: 502, body: 'bad gateway' });
    await expect(fetchSpot('XAU', choice('custom', 'https://127.0.0.1:9443/spot'))).rejects.toThrow('HTTP 502 from 127.0.0.1:9443');
  });
});

describe('fetchFxRates', () => {
  const frankfurter = { amount: 1.0, base: 'USD', date: '2024-03-05', rates: { EUR: 0.92, GBP: 0.79 } };

  it('asks Frankfurter for the distinct codes other than USD, sorted, joined by one comma', async () => {
    const urls = stubFetch({ body: frankfurter });
    const fx = await fetchFxRates(choice('frankfurter'), ['GBP', 'USD', 'EUR', 'GBP', '']);
    expect(urls).toEqual(['https://api.frankfurter.app/v1/latest?base=USD&symbols=EUR,GBP']);
    expect(fx).toEqual({ rates: { EUR: 0.92, GBP: 0.79 }, date: '2024-03-05' });
  });

  it('an unknown provider id uses Frankfurter', async () => {
    const urls = stubFetch({ body: frankfurter });
    await fetchFxRates(choice('gone'), ['GBP']);
    expect(urls[0]).toMatch(/^https:\/\/api\.frankfurter\.app\//);
  });

  it('a custom chart reply becomes the rate of the first code in sorted order', async () => {
    stubFetch({ body: chart(155.2) });
    await expect(fetchFxRates(choice('custom', 'https://fx.example.test/'), ['JPY', 'EUR', 'GBP'])).resolves.toEqual({
      rates: { EUR: 155.2 },
      date: '',
    });
  });

  it('a custom rates reply keeps every usable rate, asked for or not', async () => {
    stubFetch({ body: { rates: { JPY: 150, GBP: 0.8, XXX: 0 } } });
    await expect(fetchFxRates(choice('custom', 'https://fx.example.test/'), ['GBP'])).resolves.toEqual({
      rates: { JPY: 150, GBP: 0.8 },
      date: '',
    });
  });

  it.each([
    ['frankfurter', { rates: { EUR: 0, GBP: -1, JPY: '150' } }, 'No usable USD rates in Frankfurter response'],
    ['frankfurter', { message: 'not found' }, 'No usable USD rates in Frankfurter response'],
    ['custom', { price: 1 }, 'Unrecognised response format from custom URL'],
  ])('%s answering %j fails with "%s"', async (provider, body, message) => {
    stubFetch({ body });
    await expect(fetchFxRates(choice(provider, 'https://fx.example.test/'), ['GBP'])).rejects.toThrow(message);
  });
});

describe('rates', () => {
  it('parseRates takes the date only when it is text', () => {
    expect(parseRates({ rates: { GBP: 0.8 }, date: 20240305 })).toEqual({ rates: { GBP: 0.8 }, date: '' });
    expect(parseRates({ rates: [] })).toBeNull();
  });

  it.each([
    [null, 'USD', 1],
    [{ rates: {}, date: '' }, 'USD', 1],
    [{ rates: { USD: 0 }, date: '' }, 'USD', 1],
    [{ rates: { GBP: 0.79 }, date: '' }, 'GBP', 0.79],
    [{ rates: { GBP: 0 }, date: '' }, 'GBP', null],
    [{ rates: { GBP: 0.79 }, date: '' }, 'EUR', null],
    [null, 'GBP', null],
  ])('fxRate(%j, %s) is %s', (fx, code, expected) => {
    expect(fxRate(fx, code)).toBe(expected);
  });
});
