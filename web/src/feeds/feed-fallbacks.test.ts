// @vitest-environment jsdom
import { afterEach, describe, expect, it, vi } from 'vitest';
import type { FeedChoice } from '../domain/feed-types';
import { HttpError } from '../native/net';
import { defaultAiSettings, type AiSettings } from '../domain/ai-settings';
import { useMemoryStorage } from '../testing/memory-storage';
import { currencyOptions } from '../domain/currencies';
import { fetchFxWithFallback, fetchLongTermWithFallback, fetchSpotWithFallback, hasAiFallback, layAiRatesOver } from './feed-fallbacks';
import { fxReadingBand } from './reading-bands';

const claude: AiSettings = { ...defaultAiSettings, provider: 'claude', apiKey: 'sk-ant' };
const page = 'https://rates.example/page';
const choice = (over: Partial<FeedChoice> = {}): FeedChoice => ({ provider: '', customUrl: '', aiUrl: '', apiKey: '', ...over });

/** Feeds answer `feedStatus`; the fallback page answers HTML; the Messages API answers `aiText`. */
function stubServices(feedStatus: number, feedBody: unknown, aiText: string) {
  const urls: string[] = [];
  const prompts: string[] = [];
  vi.stubGlobal('fetch', async (input: string, init?: RequestInit) => {
    const url = String(input);
    urls.push(url);
    if (url.startsWith('https://api.anthropic.com/')) {
      prompts.push((JSON.parse(String(init?.body)) as { messages: { content: string }[] }).messages[0].content);
      return Response.json({ content: [{ type: 'text', text: aiText }] });
    }
    if (url === page) return new Response('<body>1 USD = 0.92 EUR</body>');
    return new Response(JSON.stringify(feedBody), { status: feedStatus });
  });
  return { urls, prompts };
}

afterEach(() => {
  vi.unstubAllGlobals();
});

describe('hasAiFallback', () => {
  it.each([
    [claude, '  ', false],
    [defaultAiSettings, page, false],
    [{ ...claude, apiKey: '' }, page, true],
    [claude, ` ${page} `, true],
  ])('%o with page %j → %s', (ai, aiUrl, expected) => {
    expect(hasAiFallback(choice({ aiUrl }), ai)).toBe(expected);
  });
});

describe('fetchSpotWithFallback', () => {
  it('returns the feed reading and asks no AI while the feed works', async () => {
    const { urls } = stubServices(200, { price: 2345.6 }, '{}');
    await expect(fetchSpotWithFallback('XAU', choice({ aiUrl: page }), claude)).resolves.toEqual({ usdPerOz: 2345.6, updatedAt: null });
    expect(urls).toEqual(['https://api.gold-api.com/price/XAU']);
  });

  it('asks the AI for the metal named by the symbol when the feed fails', async () => {
    const { prompts } = stubServices(503, {}, '{"usd_per_oz": 31.2}');
    await expect(fetchSpotWithFallback('XAG', choice({ aiUrl: ` ${page} ` }), claude)).resolves.toEqual({
      usdPerOz: 31.2,
      updatedAt: null,
      viaAi: true,
    });
    expect(prompts[0]).toContain('Question: the current spot price of one troy ounce of silver in US dollars (USD)\n');
  });

  it.each([
    ['AI off', defaultAiSettings, page],
    ['blank page', claude, '   '],
  ])('%s: the feed failure stands and no page is fetched', async (_name, ai, aiUrl) => {
    const { urls } = stubServices(503, {}, '{}');
    const error = await fetchSpotWithFallback('XAU', choice({ aiUrl }), ai).catch((e: unknown) => e);
    expect(error).toBeInstanceOf(HttpError);
    expect(urls).toHaveLength(1);
  });

  it('a missing key fails the slot with the settings hint before any page is fetched', async () => {
    const { urls } = stubServices(503, {}, '{}');
    await expect(fetchSpotWithFallback('XAU', choice({ aiUrl: page }), { ...claude, apiKey: '' })).rejects.toThrow(
      "Add your AI provider's API key in ⚙ Data Sources",
    );
    expect(urls).toHaveLength(1);
  });
});

describe('fetchFxWithFallback', () => {
  it('with app currency USD gives empty AI-marked rates without asking', async () => {
    const { urls } = stubServices(500, {}, '{}');
    await expect(fetchFxWithFallback(choice({ aiUrl: page }), ['USD', 'USD', 'GBP'], claude, 'USD')).resolves.toEqual({
      rates: {},
      date: '',
      viaAi: true,
    });
    expect(urls).toHaveLength(1);
  });

  it('asks for the app currency alone', async () => {
    const { prompts } = stubServices(500, {}, '{"rate": 0.92}');
    await expect(fetchFxWithFallback(choice({ aiUrl: page }), ['EUR', 'USD', 'GBP'], claude, 'EUR')).resolves.toEqual({
      rates: { EUR: 0.92 },
      date: '',
      viaAi: true,
    });
    expect(prompts[0]).toContain(
      'Question: how many EUR equal 1 US dollar (USD) at the current exchange rate\n' +
        'Reply with ONLY this JSON and nothing else: {"rate": <number>}',
    );
  });

  it('a failing AI step replaces the feed failure', async () => {
    stubServices(500, {}, '{"rate": "0.92"}');
    await expect(fetchFxWithFallback(choice({ aiUrl: page }), ['EUR', 'GBP'], claude, 'EUR')).rejects.toThrow(
      'AI reply had no usable rate value',
    );
  });
});

describe('an AI reading far from the last known value', () => {
  const now = Date.UTC(2024, 2, 5, 12);
  const day = 86_400_000;
  const lastGold = (ageMs: number) => ({ value: 2000, at: now - ageMs });
  const lastEur = (ageMs: number) => ({ value: 0.8, at: now - ageMs });
  const refusal = (value: string, last: string) => `AI reading ${value} is too far from the last price ${last} — not used`;

  it.each([
    ['no reference', null, 98765, null],
    ['a reference older than 30 days', lastGold(30 * day + 1), 98765, null],
    ['a reference exactly 30 days old', lastGold(30 * day), 987654321, refusal('US$987,654,321.00/oz', 'US$2,000.00/oz')],
    ['half above', lastGold(day), 3000, null],
    ['half below', lastGold(day), 1000, null],
    ['just over half above', lastGold(day), 3000.01, refusal('US$3,000.01/oz', 'US$2,000.00/oz')],
    ['just over half below', lastGold(0), 999.99, refusal('US$999.99/oz', 'US$2,000.00/oz')],
  ])('spot with %s', async (_name, reference, reading, message) => {
    vi.useFakeTimers({ toFake: ['Date'] });
    vi.setSystemTime(now);
    try {
      stubServices(503, {}, `{"usd_per_oz": ${reading}}`);
      const outcome = fetchSpotWithFallback('XAU', choice({ aiUrl: page }), claude, reference);
      if (message === null) await expect(outcome).resolves.toEqual({ usdPerOz: reading, updatedAt: null, viaAi: true });
      else await expect(outcome).rejects.toThrow(message);
    } finally {
      vi.useRealTimers();
    }
  });

  it.each([
    ['no reference', null, 80, null],
    ['a reference older than 30 days', lastEur(31 * day), 80, null],
    ['half above', lastEur(day), 1.2, null],
    ['half below', lastEur(day), 0.4, null],
    ['just over half above', lastEur(day), 1.2001, refusal('1.2001 EUR per USD', '0.8 EUR per USD')],
    ['far below', lastEur(day), 0.00012345, refusal('0.0001 EUR per USD', '0.8 EUR per USD')],
    ['a huge reading', lastEur(day), 987654321, refusal('987,654,321 EUR per USD', '0.8 EUR per USD')],
  ])('a rate with %s', async (_name, reference, reading, message) => {
    vi.useFakeTimers({ toFake: ['Date'] });
    vi.setSystemTime(now);
    try {
      stubServices(500, {}, `{"rate": ${reading}}`);
      const outcome = fetchFxWithFallback(choice({ aiUrl: page }), ['EUR', 'GBP'], claude, 'EUR', reference);
      if (message === null) await expect(outcome).resolves.toEqual({ rates: { EUR: reading }, date: '', viaAi: true });
      else await expect(outcome).rejects.toThrow(message);
    } finally {
      vi.useRealTimers();
    }
  });

  const outside = (value: string, low: string, high: string) =>
    `AI reading ${value} is outside the plausible range ${low} to ${high} — not used`;
  const ounce = (low: string, high: string) => (value: string) => outside(`US$${value}/oz`, `US$${low}/oz`, `US$${high}/oz`);
  const gold = ounce('10.00', '100,000.00');
  const silver = ounce('0.10', '10,000.00');

  it.each([
    ['XAU', 10, null],
    ['XAU', 9.99, gold('9.99')],
    ['XAU', 100_000, null],
    ['XAU', 100_000.01, gold('100,000.01')],
    ['XAU', 1e300, gold(`1${',000'.repeat(100)}.00`)],
    ['XAG', 0.1, null],
    ['XAG', 0.09, silver('0.09')],
    ['XAG', 10_000, null],
    ['XAG', 10_000.5, silver('10,000.50')],
  ] as const)('with nothing to compare it with, %s at %s: refused with %j', async (symbol, reading, message) => {
    stubServices(503, {}, `{"usd_per_oz": ${reading}}`);
    const outcome = fetchSpotWithFallback(symbol, choice({ aiUrl: page }), claude, null);
    if (message === null) await expect(outcome).resolves.toEqual({ usdPerOz: reading, updatedAt: null, viaAi: true });
    else await expect(outcome).rejects.toThrow(message);
  });

  it.each([
    ['EUR', 0.009, null],
    ['EUR', 0.008, outside('0.008 EUR per USD', '0.0086 EUR per USD', '86 EUR per USD')],
    ['EUR', 86, null],
    ['EUR', 87, outside('87 EUR per USD', '0.0086 EUR per USD', '86 EUR per USD')],
    ['JPY', 1.6, null],
    ['JPY', 1.5, outside('1.5 JPY per USD', '1.55 JPY per USD', '15,500 JPY per USD')],
    ['IDR', 1_600_000, null],
    ['IDR', 1_700_000, outside('1,700,000 IDR per USD', '166.5 IDR per USD', '1,665,000 IDR per USD')],
    ['TRY', 1.16, null],
  ])('with nothing to compare it with, a rate of %s at %s: refused with %j', async (code, reading, message) => {
    stubServices(500, {}, `{"rate": ${reading}}`);
    const outcome = fetchFxWithFallback(choice({ aiUrl: page }), [code, 'GBP'], claude, code, null);
    if (message === null) await expect(outcome).resolves.toEqual({ rates: { [code]: reading }, date: '', viaAi: true });
    else await expect(outcome).rejects.toThrow(message);
  });

  it('every currency the app offers but the dollar has a band', () => {
    expect(currencyOptions.filter((c) => c.code !== 'USD' && fxReadingBand(c.code) === null)).toEqual([]);
  });

  it('a working feed is never held to the reference', async () => {
    stubServices(200, { price: 987654321 }, '{}');
    await expect(fetchSpotWithFallback('XAU', choice({ aiUrl: page }), claude, { value: 2000, at: Date.now() })).resolves.toEqual({
      usdPerOz: 987654321,
      updatedAt: null,
    });
  });
});

describe('fetchLongTermWithFallback', () => {
  const history = '{"history": [{"date": "2024-01-01", "price": 2030}, {"date": "2024-02-01", "price": 2050}]}';

  it('a slot without a source never asks the AI', async () => {
    useMemoryStorage();
    const { urls } = stubServices(500, {}, history);
    await expect(fetchLongTermWithFallback('goldLt', choice({ provider: 'off', aiUrl: page }), claude)).resolves.toBeNull();
    await expect(
      fetchLongTermWithFallback('goldLt', choice({ provider: 'custom', customUrl: ' ', aiUrl: page }), claude),
    ).resolves.toBeNull();
    expect(urls).toEqual([]);
  });

  it('asks the AI on every refresh while the failing source is remembered, then the source again', async () => {
    useMemoryStorage();
    vi.useFakeTimers({ toFake: ['Date'] });
    try {
      vi.setSystemTime(Date.UTC(2024, 2, 5, 12));
      const { urls } = stubServices(500, {}, history);
      const slot = choice({ provider: 'custom', customUrl: 'https://chart.example/gold', aiUrl: page });
      const series = [
        { t: Date.UTC(2024, 0, 1), price: 2030 },
        { t: Date.UTC(2024, 1, 1), price: 2050 },
      ];
      await expect(fetchLongTermWithFallback('goldLt', slot, claude)).resolves.toEqual(series);
      await expect(fetchLongTermWithFallback('goldLt', slot, claude)).resolves.toEqual(series);
      vi.setSystemTime(Date.UTC(2024, 2, 5, 12, 30));
      await fetchLongTermWithFallback('goldLt', slot, claude);
      const source = 'https://chart.example/gold';
      const ai = 'https://api.anthropic.com/v1/messages';
      expect(urls).toEqual([source, page, ai, page, ai, source, page, ai]);
    } finally {
      vi.useRealTimers();
    }
  });
});

describe('layAiRatesOver', () => {
  const lastGood = { rates: { EUR: 0.9, GBP: 0.8, JPY: 150 }, date: '2024-03-05' };
  it('keeps the rates the AI was not asked for', () => {
    expect(layAiRatesOver({ rates: { EUR: 0.92 }, date: '', viaAi: true }, lastGood)).toEqual({
      rates: { EUR: 0.92, GBP: 0.8, JPY: 150 },
      date: '',
      viaAi: true,
    });
    expect(layAiRatesOver({ rates: {}, date: '', viaAi: true }, undefined)).toEqual({ rates: {}, date: '', viaAi: true });
  });
  it('leaves feed rates alone', () => {
    const fresh = { rates: { EUR: 0.95 }, date: '2024-03-06' };
    expect(layAiRatesOver(fresh, lastGood)).toBe(fresh);
  });
});
