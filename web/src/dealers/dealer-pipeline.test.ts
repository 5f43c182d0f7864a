// @vitest-environment jsdom
import { afterEach, describe, expect, it, vi } from 'vitest';
import { defaultAiSettings, type AiSettings } from '../domain/ai-settings';
import { buildAiPageText } from '../domain/page-text';
import {
  dealerFetchTimeoutMs,
  dealerUserAgent,
  fetchDealerPage,
  readDealerPrice,
  stripManualHint,
  type DealerRoutes,
} from './dealer-pipeline';
import type { DealerRow } from '../domain/dealer-rows';
import type { HarvestPayload } from './harvest';
import { dealerRow } from '../testing/dealer-row';

const sovereign = dealerRow();
// Melt 512.568 at £70/g; the gold band's top is 768.852.
const perGram = 70;

const offerJson = (price: unknown, currency = 'GBP') =>
  `{"@type": "Product", "offers": {"price": ${JSON.stringify(price)}, "priceCurrency": "${currency}"}}`;
const offerBlock = (price: unknown, currency = 'GBP') => `<script type="application/ld+json">${offerJson(price, currency)}</script>`;
const html = (body: string, head = '') => `<!doctype html><html><head>${head}</head><body>${body}</body></html>`;
const report = (text: string, jsonld: string[] = [], ok = true): HarvestPayload => ({
  ok,
  reason: ok ? 'prices-found' : 'timeout-no-prices',
  url: sovereign.url,
  title: 'Sovereign',
  text,
  jsonld,
  qty1: [],
});

const claude: AiSettings = { ...defaultAiSettings, provider: 'claude', apiKey: 'sk-ant' };
const bot = "Blocked by the dealer's bot protection — enter the price manually";
const timedOut = 'The browser view got no price out of the page within 45s';

interface Fakes {
  page?: string | Error;
  desktop?: boolean;
  /** A report, or the command's rejection (a plain string, as the bridge gives it). */
  browser?: HarvestPayload | string;
  ai?: AiSettings;
  answer?: number | null | Error;
}

function fakeRoutes(f: Fakes) {
  const calls: string[] = [];
  const aiCalls: [AiSettings, string, string][] = [];
  const routes: DealerRoutes = {
    fetchPage: (url) => {
      calls.push(`fetch ${url}`);
      return f.page instanceof Error || f.page === undefined ? Promise.reject(f.page ?? new Error('no page')) : Promise.resolve(f.page);
    },
    isDesktop: () => f.desktop ?? true,
    browserView: (url) => {
      calls.push(`browser ${url}`);
      return typeof f.browser === 'string' || f.browser === undefined ? Promise.reject(f.browser ?? timedOut) : Promise.resolve(f.browser);
    },
    loadAiSettings: () => {
      calls.push('settings');
      return f.ai ?? { ...defaultAiSettings };
    },
    askAi: (settings, label, text) => {
      aiCalls.push([settings, label, text]);
      return f.answer instanceof Error ? Promise.reject(f.answer) : Promise.resolve(f.answer ?? null);
    },
    now: () => 1_700_000_000_000,
  };
  return { routes, calls, aiCalls };
}

async function outcome(f: Fakes, gbpPerG: number | null = perGram) {
  const fake = fakeRoutes(f);
  try {
    const price = await readDealerPrice(sovereign, gbpPerG, fake.routes);
    return { ...fake, price, message: undefined };
  } catch (failure) {
    expect(failure).toBeInstanceOf(Error);
    return { ...fake, price: undefined, message: (failure as Error).message };
  }
}

const shownOffer = html('<h1>Sovereign</h1> <p>£612.40</p>', offerBlock('612.40'));
const tierPage = html('<p>1+ £599.99</p> <p>10+ £589.99</p> <p>25+ £579.99</p>');
const noPounds = html('<p>Loading prices…</p>');
const hiddenOffer = html('<p>Loading prices…</p>', offerBlock('612.40'));
const unreadable = html('<p>Our price: £612.40, was £700.00 and postage £5.00</p>');

describe('readDealerPrice: the route that decides', () => {
  it.each([
    ['structured data shown on the fetched page', { page: shownOffer }, 612.4, 'jsonld'],
    ['a tier table on the fetched page', { page: tierPage }, 599.99, 'jsonld'],
    [
      'the browser view after a refused fetch',
      { page: new Error(bot), browser: report('Sovereign £612.40', [offerJson('612.40')]) },
      612.4,
      'web',
    ],
    [
      'the browser view of a page whose price a script writes',
      { page: hiddenOffer, browser: report('Sovereign £612.40', [offerJson('612.40')]) },
      612.4,
      'web',
    ],
    ['the AI, when shown and plausible', { page: unreadable, browser: report('x', [], false), ai: claude, answer: 612.4 }, 612.4, 'ai'],
  ] as [string, Fakes, number, string][])('%s', async (_name, fakes, gbp, method) => {
    const r = await outcome(fakes);
    expect(r.message).toBeUndefined();
    expect(r.price).toEqual({ gbp, at: 1_700_000_000_000, method });
    if (method === 'jsonld') expect(r.calls).toEqual([`fetch ${sovereign.url}`]);
    if (method === 'web') expect(r.calls).toEqual([`fetch ${sovereign.url}`, `browser ${sovereign.url}`]);
    expect(r.aiCalls).toHaveLength(method === 'ai' ? 1 : 0);
  });

  it('asks the AI with the settings, the label and the page text with its metadata', async () => {
    const r = await outcome({ page: html('<p>£612.40 or £700.00</p>', offerBlock('9.99')), desktop: false, ai: claude, answer: 612.4 });
    expect(r.price?.method).toBe('ai');
    const visible = '£612.40 or £700.00';
    expect(r.aiCalls).toEqual([[claude, 'Chards Sovereign', buildAiPageText(visible, [offerJson('9.99')])]]);
  });

  it("takes the AI's answer without a plausibility test when there is no per-gram price", async () => {
    const r = await outcome({ page: html('<p>Deal: £5,000.00</p>'), desktop: false, ai: claude, answer: 5000 }, null);
    expect(r.price).toMatchObject({ gbp: 5000, method: 'ai' });
  });

  it("refuses a tier price that lands on the band's very top in floating point", async () => {
    // 1 g at £1.14/g: top 1.71, and 1.71 works out a hair over +50 %.
    const oneGram: DealerRow = { ...sovereign, type: 'custom', grams: 1 };
    const tiersAtTop = '£1.71 £1.70';
    for (const fakes of [{ page: html(`<p>${tiersAtTop}</p>`) }, { page: noPounds, browser: report(tiersAtTop) }]) {
      const r = await readDealerPrice(oneGram, 1.14, fakeRoutes(fakes).routes).catch((e: Error) => e.message);
      expect(r).toBe("£1.71 is +50.0% vs melt — implausible for bullion, so it wasn't saved. If it's real, enter it manually (✎)");
    }
  });
});

describe('readDealerPrice: every failure, byte for byte', () => {
  const implausibleDirect = html('<p>£1,500.00</p>', offerBlock(1500));
  const implausibleBrowser = report('£2,000.00', [offerJson(2000)]);
  it.each([
    ['a refused fetch outside the desktop application', { page: new Error(bot), desktop: false }, bot],
    [
      'a refused fetch and a timed-out browser view',
      { page: new Error(bot) },
      `Blocked by the dealer's bot protection; ${timedOut} — enter the price manually`,
    ],
    [
      'an HTTP failure and a bad URL',
      { page: new Error('HTTP 404 from shop.example'), browser: 'Bad dealer URL: not http(s)' },
      'HTTP 404 from shop.example; Bad dealer URL: not http(s) — enter the price manually',
    ],
    ['no notes at all', { page: new Error(''), desktop: false }, "Couldn't read the page — enter the price manually"],
    [
      'a non-pound offer, in the desktop application too',
      { page: html('<p>$700.00</p>', offerBlock(700, 'USD')) },
      'Page price is in USD, not GBP — enter the £ price manually',
    ],
    [
      'no pound prices on the page and none in the browser view',
      { page: noPounds, browser: report('Loading', [], false) },
      "No £ prices in the page's HTML — they are likely built by JavaScript, and the browser view saw no £ prices on the rendered page — enter the price manually",
    ],
    [
      'no pound prices, the metadata price known',
      { page: hiddenOffer, desktop: false },
      "The page's metadata says £612.40 but the visible page shows no £ prices at all (likely built by JavaScript) — enter the price manually",
    ],
    [
      'no pound prices in the browser view, whose offer is in dollars',
      { page: new Error(bot), browser: report('Price $700', [offerJson(700, 'USD')]) },
      "No £ prices in the page's HTML — they are likely built by JavaScript, and Page price is in USD, not GBP — enter the £ price manually — enter the price manually",
    ],
    [
      "an implausible price, the browser view's preferred",
      { page: implausibleDirect, browser: implausibleBrowser, ai: claude, answer: 612.4 },
      "£2,000.00 is +290.2% vs melt — implausible for bullion, so it wasn't saved. If it's real, enter it manually (✎)",
    ],
    [
      'an implausible price on the fetched page',
      { page: implausibleDirect, desktop: false, ai: claude, answer: 612.4 },
      "£1,500.00 is +192.6% vs melt — implausible for bullion, so it wasn't saved. If it's real, enter it manually (✎)",
    ],
    [
      'AI off after the browser view',
      { page: noPounds, browser: report('Our price: £612.40, was £700.00') },
      'No readable product price on this page (even in the browser view) — set up AI extraction in ⚙ Data Sources, or enter the price manually',
    ],
    [
      'AI off without the browser view',
      { page: unreadable, desktop: false },
      'No readable product price on this page — set up AI extraction in ⚙ Data Sources, or enter the price manually',
    ],
    [
      'AI off, the metadata price known, after the browser view',
      { page: hiddenOffer, browser: report('Our price: £600.00, was £700.00', [offerJson('612.40')]) },
      "The page's metadata says £612.40 but no such price is shown on the page (even in the browser view) — set up AI extraction in ⚙ Data Sources, or enter the £ price manually",
    ],
    [
      'the AI finds no single-unit price',
      { page: unreadable, desktop: false, ai: claude, answer: null },
      'The AI found no single-unit £ price on this page — enter it manually',
      1,
    ],
    [
      'the AI answers a price the page does not show',
      { page: unreadable, desktop: false, ai: claude, answer: 599.5 },
      'The AI answered £599.50 but that price is nowhere on the page — enter it manually',
      1,
    ],
    [
      'the AI answers a shown but implausible price',
      { page: unreadable, desktop: false, ai: claude, answer: 5 },
      "£5.00 is -99.0% vs melt — implausible for bullion, so it wasn't saved. If it's real, enter it manually (✎)",
      1,
    ],
    [
      'the AI step fails',
      { page: unreadable, desktop: false, ai: claude, answer: new Error('AI endpoint error: HTTP 401 from api.anthropic.com') },
      'AI endpoint error: HTTP 401 from api.anthropic.com',
      1,
    ],
  ] as [string, Fakes, string, number?][])('%s', async (_name, fakes, message, aiCalls = 0) => {
    const r = await outcome(fakes);
    expect(r.price).toBeUndefined();
    expect(r.message).toBe(message);
    expect(r.aiCalls).toHaveLength(aiCalls);
  });

  it('tries the browser view only in the desktop application, and not after a non-pound offer', async () => {
    expect((await outcome({ page: noPounds, desktop: false })).calls).not.toContain(`browser ${sovereign.url}`);
    expect((await outcome({ page: html('', offerBlock(700, 'EUR')) })).calls).toEqual([`fetch ${sovereign.url}`]);
  });
});

describe('stripManualHint', () => {
  it.each([
    [bot, "Blocked by the dealer's bot protection"],
    ['Page price is in USD, not GBP — enter the £ price manually', 'Page price is in USD, not GBP — enter the £ price manually'],
    [' — enter the price manually — enter the price manually', ' — enter the price manually'],
    ['HTTP 500 from shop.example', 'HTTP 500 from shop.example'],
  ])('%s', (message, stripped) => {
    expect(stripManualHint(message)).toBe(stripped);
  });
});

describe('fetchDealerPage', () => {
  afterEach(() => {
    vi.useRealTimers();
    vi.unstubAllGlobals();
  });

  function stubFetch(reply: (signal: AbortSignal) => Promise<Response>) {
    const sent: { url: string; init: RequestInit }[] = [];
    vi.stubGlobal('fetch', (url: string, init: RequestInit) => {
      sent.push({ url, init });
      return reply(init.signal!);
    });
    return sent;
  }

  it('asks for HTML as a desktop Safari and returns the body', async () => {
    const sent = stubFetch(() => Promise.resolve(new Response('<p>£1</p>')));
    await expect(fetchDealerPage('https://shop.example/coin')).resolves.toBe('<p>£1</p>');
    expect(sent[0].init.method).toBe('GET');
    expect(sent[0].init.headers).toEqual([
      ['Accept', 'text/html,application/xhtml+xml'],
      ['User-Agent', dealerUserAgent],
    ]);
  });

  it.each([
    [403, bot],
    [503, bot],
    [404, 'HTTP 404 from shop.example:8443'],
    [500, 'HTTP 500 from shop.example:8443'],
  ])('names status %i', async (status, message) => {
    stubFetch(() => Promise.resolve(new Response('no', { status })));
    await expect(fetchDealerPage('https://shop.example:8443/coin')).rejects.toThrow(new RegExp(`^${message}$`));
  });

  it('passes a failed request on unchanged and gives up after 20 s', async () => {
    stubFetch(() => Promise.reject(new TypeError('connection refused')));
    await expect(fetchDealerPage('https://shop.example/coin')).rejects.toThrow(/^connection refused$/);

    vi.useFakeTimers();
    const sent = stubFetch(
      (signal) =>
        new Promise((_resolve, reject) =>
          signal.addEventListener('abort', () => reject(new DOMException('The operation was aborted.', 'AbortError'))),
        ),
    );
    const pending = fetchDealerPage('https://shop.example/coin');
    const settled = expect(pending).rejects.toThrow(/aborted/);
    await vi.advanceTimersByTimeAsync(dealerFetchTimeoutMs - 1);
    expect(sent[0].init.signal?.aborted).toBe(false);
    await vi.advanceTimersByTimeAsync(1);
    await settled;
  });
});
