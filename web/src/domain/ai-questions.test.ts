// @vitest-environment jsdom
import { afterEach, describe, expect, it, vi } from 'vitest';
import { aiDealerPrice, aiHistoryFromPage, aiValueFromPage, fallbackUserAgent, fetchFallbackPage } from './ai-questions';
import { defaultAiSettings, type AiSettings } from './ai-settings';

const claude: AiSettings = { ...defaultAiSettings, provider: 'claude', apiKey: 'sk-ant' };
const page = '<html><body><h1>Gold</h1>\n<p>Spot $2,345.60 /oz</p><script>x()</script></body></html>';

interface Sent {
  url: string;
  headers: [string, string][];
  body?: string;
}

/** Plays the fallback page and the Messages API; `reply` is the AI's text. */
function stubServices(reply: string, pageStatus = 200) {
  const sent: Sent[] = [];
  vi.stubGlobal('fetch', async (input: string, init?: RequestInit) => {
    sent.push({ url: String(input), headers: init?.headers as [string, string][], body: init?.body as string });
    if (String(input).startsWith('https://api.anthropic.com/')) return Response.json({ content: [{ type: 'text', text: reply }] });
    return new Response(page, { status: pageStatus, headers: { 'content-type': 'text/html' } });
  });
  return sent;
}

afterEach(() => {
  vi.unstubAllGlobals();
});

describe('fetchFallbackPage', () => {
  it('asks for HTML as a desktop browser and returns the page text', async () => {
    const sent = stubServices('');
    await expect(fetchFallbackPage('https://prices.example/gold')).resolves.toBe('Gold Spot $2,345.60 /oz');
    expect(sent[0].headers).toEqual([
      ['User-Agent', fallbackUserAgent],
      ['Accept', 'text/html'],
    ]);
  });

  it('names the status and host of a failing page', async () => {
    stubServices('', 404);
    await expect(fetchFallbackPage('https://prices.example:8443/gold')).rejects.toThrow(
      /^Fallback page error: HTTP 404 from prices\.example:8443$/,
    );
  });
});

describe('aiValueFromPage', () => {
  const ask = (s: AiSettings) =>
    aiValueFromPage(s, 'https://prices.example/gold', 'the current spot price of one troy ounce of gold in US dollars (USD)', 'usd_per_oz');

  it('sends the page text with the question and reads the number', async () => {
    const sent = stubServices('{"usd_per_oz": 2345.6}');
    await expect(ask(claude)).resolves.toBe(2345.6);
    expect(sent.map((s) => s.url)).toEqual(['https://prices.example/gold', 'https://api.anthropic.com/v1/messages']);
    const body = JSON.parse(sent[1].body ?? '') as { messages: { content: string }[] };
    expect(body.messages[0].content).toContain('PAGE TEXT:\nGold Spot $2,345.60 /oz\n\nQuestion: the current spot price');
  });

  it('null from the AI is a failure here, none for the dealer question', async () => {
    stubServices('{"usd_per_oz": null}');
    await expect(ask(claude)).rejects.toThrow(/^The AI found no usable value on that page$/);
    stubServices('{"price_gbp": null}');
    await expect(aiDealerPrice(claude, '1oz Britannia', 'text')).resolves.toBeNull();
  });

  it('checks the settings before fetching anything', async () => {
    const sent = stubServices('{"usd_per_oz": 1}');
    await expect(ask({ ...claude, apiKey: '' })).rejects.toThrow("Add your AI provider's API key in ⚙ Data Sources");
    await expect(ask({ ...defaultAiSettings, provider: 'compatible' })).rejects.toThrow('Set the AI model name in ⚙ Data Sources');
    await expect(aiDealerPrice(defaultAiSettings, 'x', 'y')).rejects.toThrow('Turn on AI extraction in ⚙ Data Sources');
    expect(sent).toEqual([]);
  });

  it('a failing fallback page asks no AI', async () => {
    const sent = stubServices('{"usd_per_oz": 1}', 503);
    await expect(ask(claude)).rejects.toThrow('Fallback page error: HTTP 503 from prices.example');
    expect(sent).toHaveLength(1);
  });
});

describe('aiHistoryFromPage', () => {
  it('reads a series off the page', async () => {
    stubServices('{"history": [{"date": "2024-02-01", "price": 2050}, {"date": "2024-01-01", "price": 2030}]}');
    await expect(aiHistoryFromPage(claude, 'https://prices.example/gold')).resolves.toEqual([
      { t: Date.UTC(2024, 0, 1), price: 2030 },
      { t: Date.UTC(2024, 1, 1), price: 2050 },
    ]);
  });
});
