import { afterEach, describe, expect, it, vi } from 'vitest';
import { aiHistoryFromReply, aiNumberFromReply, buildAiRequest, parseAiJson, postAiRequest } from './ai-client';
import { defaultAiSettings, type AiSettings } from './ai-settings';
import { dealerPricePrompt, pageValuePrompt, priceHistoryPrompt } from './ai-prompts';

const settings = (over: Partial<AiSettings>): AiSettings => ({ ...defaultAiSettings, ...over });

interface Sent {
  url: string;
  method?: string;
  headers: [string, string][];
  body?: string;
}

function stubFetch(reply: (url: string) => Response): Sent[] {
  const sent: Sent[] = [];
  vi.stubGlobal('fetch', async (input: string | URL, init?: RequestInit) => {
    sent.push({
      url: String(input),
      method: init?.method,
      headers: init?.headers as [string, string][],
      body: init?.body as string | undefined,
    });
    return reply(String(input));
  });
  return sent;
}

afterEach(() => {
  vi.unstubAllGlobals();
});

describe('question texts', () => {
  it('are the fixed lines joined by LF', () => {
    expect(dealerPricePrompt('£812.50 Add to basket', '1oz Britannia')).toBe(
      "Below is the text of a bullion dealer's product page.\n\nPAGE TEXT:\n£812.50 Add to basket\n\n" +
        'Product: 1oz Britannia\nQuestion: what is the price in GBP (£) for quantity 1 of this product?\n' +
        'Reply with ONLY this JSON and nothing else: {"price_gbp": <number>}\n' +
        'If the page shows no GBP price for a single unit, reply: {"price_gbp": null}',
    );
    expect(pageValuePrompt('EUR 0.92', 'how many EUR equal 1 US dollar (USD) at the current exchange rate', 'rate')).toBe(
      'Below is the visible text of a web page.\n\nPAGE TEXT:\nEUR 0.92\n\n' +
        'Question: how many EUR equal 1 US dollar (USD) at the current exchange rate\n' +
        'Reply with ONLY this JSON and nothing else: {"rate": <number>}\n' +
        'If the page does not clearly show it, reply: {"rate": null}',
    );
    expect(priceHistoryPrompt('Jan 2024 2030')).toBe(
      'Below is the visible text of a web page showing a price history.\n\nPAGE TEXT:\nJan 2024 2030\n\n' +
        'Question: extract the historical price series shown on this page.\n' +
        'Reply with ONLY this JSON and nothing else: {"history": [{"date": "YYYY-MM-DD", "price": <number>}, \u2026]}\n' +
        'Use only prices actually shown. If none are shown, reply: {"history": []}',
    );
  });
});

describe('buildAiRequest', () => {
  it.each([
    [
      'claude, default model',
      settings({ provider: 'claude', apiKey: 'sk-ant' }),
      'https://api.anthropic.com/v1/messages',
      [
        ['content-type', 'application/json'],
        ['x-api-key', 'sk-ant'],
        ['anthropic-version', '2023-06-01'],
        ['anthropic-dangerous-direct-browser-access', 'true'],
      ],
      '{"model":"claude-opus-4-8","max_tokens":1024,"messages":[{"role":"user","content":"Q\\nA"}]}',
    ],
    [
      'openai, own model trimmed',
      settings({ provider: 'openai', apiKey: 'sk-o', model: ' gpt-4.1 ' }),
      'https://api.openai.com/v1/chat/completions',
      [
        ['content-type', 'application/json'],
        ['Authorization', 'Bearer sk-o'],
      ],
      '{"model":"gpt-4.1","messages":[{"role":"user","content":"Q\\nA"}]}',
    ],
    [
      'compatible without a key, trailing slashes',
      settings({ provider: 'compatible', model: 'qwen', baseUrl: ' http://localhost:11434/v1/// ' }),
      'http://localhost:11434/v1/chat/completions',
      [['content-type', 'application/json']],
      '{"model":"qwen","messages":[{"role":"user","content":"Q\\nA"}],"temperature":0}',
    ],
    [
      'compatible with a key',
      settings({ provider: 'compatible', model: 'm', apiKey: 'local' }),
      'http://localhost:1234/v1/chat/completions',
      [
        ['content-type', 'application/json'],
        ['Authorization', 'Bearer local'],
      ],
      '{"model":"m","messages":[{"role":"user","content":"Q\\nA"}],"temperature":0}',
    ],
  ])('%s', async (_name, s, url, headers, body) => {
    const request = buildAiRequest(s, 'Q\nA');
    expect(request.url).toBe(url);
    expect(request.headers).toEqual(headers);
    const sent = stubFetch(() => Response.json({ content: [{ type: 'text', text: 'x' }], choices: [{ message: { content: 'x' } }] }));
    await postAiRequest(request, s);
    expect(sent).toEqual([{ url, method: 'POST', headers, body }]);
  });
});

describe('postAiRequest reply text', () => {
  const claude = settings({ provider: 'claude', apiKey: 'k' });
  const openai = settings({ provider: 'openai', apiKey: 'k' });

  it.each([
    [
      'Messages text blocks joined, tool use skipped',
      claude,
      {
        content: [
          { type: 'text', text: 'The price is ' },
          { type: 'tool_use', id: 't' },
          { type: 'text', text: '{"price_gbp": 1}' },
        ],
      },
      'The price is {"price_gbp": 1}',
    ],
    ['Chat Completions first choice', openai, { choices: [{ message: { content: 'a' } }, { message: { content: 'b' } }] }, 'a'],
  ])('%s', async (_name, s, reply, text) => {
    stubFetch(() => Response.json(reply));
    await expect(postAiRequest(buildAiRequest(s, 'q'), s)).resolves.toBe(text);
  });

  it.each([
    ['no content list', claude, { content: 'hello' }],
    ['only tool use', claude, { content: [{ type: 'tool_use' }] }],
    ['content not text', openai, { choices: [{ message: { content: null } }] }],
    ['no choices', openai, {}],
  ])('%s fails with the no-text message', async (_name, s, reply) => {
    stubFetch(() => Response.json(reply));
    await expect(postAiRequest(buildAiRequest(s, 'q'), s)).rejects.toThrow(/^AI reply contained no text$/);
  });

  it('names the status and the host with its port on an error reply', async () => {
    const s = settings({ provider: 'compatible', model: 'm', baseUrl: 'http://127.0.0.1:8080/v1' });
    stubFetch(() => new Response('busy', { status: 503 }));
    await expect(postAiRequest(buildAiRequest(s, 'q'), s)).rejects.toThrow(/^AI endpoint error: HTTP 503 from 127\.0\.0\.1:8080$/);
    stubFetch(() => new Response('nope', { status: 401 }));
    await expect(postAiRequest(buildAiRequest(claude, 'q'), claude)).rejects.toThrow(
      /^AI endpoint error: HTTP 401 from api\.anthropic\.com$/,
    );
  });

  it('a body that is not JSON fails with the reader message', async () => {
    stubFetch(() => new Response('<html>', { status: 200 }));
    await expect(postAiRequest(buildAiRequest(claude, 'q'), claude)).rejects.toBeInstanceOf(SyntaxError);
  });

  it('gives up after 120 seconds', async () => {
    vi.useFakeTimers();
    try {
      vi.stubGlobal(
        'fetch',
        (_url: string, init: RequestInit) =>
          new Promise((_resolve, reject) => init.signal?.addEventListener('abort', () => reject(new Error('Request canceled')))),
      );
      const pending = postAiRequest(buildAiRequest(claude, 'q'), claude);
      const outcome = expect(pending).rejects.toThrow('Request canceled');
      await vi.advanceTimersByTimeAsync(119_999);
      let settled = false;
      void pending.catch(() => (settled = true));
      await Promise.resolve();
      expect(settled).toBe(false);
      await vi.advanceTimersByTimeAsync(1);
      await outcome;
    } finally {
      vi.useRealTimers();
    }
  });
});

describe('reading the reply', () => {
  it.each([
    ['prose and a code fence', 'Sure! ```json\n{"price_gbp": 812.5}\n``` Hope that helps.', 812.5],
    ['null', '{"price_gbp": null}', null],
  ])('%s', (_name, text, expected) => {
    expect(aiNumberFromReply(text, 'price_gbp')).toBe(expected);
  });

  it.each([
    ['no brace', 'I cannot see a price'],
    ['last } before first {', '} nothing {'],
    ['two objects', '{"price_gbp": 1} or {"price_gbp": 2}'],
    ['broken JSON', '{"price_gbp": 8,}'],
  ])('%s is not the requested JSON', (_name, text) => {
    expect(() => parseAiJson(text)).toThrow(/^AI reply was not the requested JSON$/);
  });

  it.each([['{"price_gbp": "812"}'], ['{"price_gbp": 0}'], ['{"price_gbp": -3}'], ['{"other": 5}']])('%s has no usable value', (text) => {
    expect(() => aiNumberFromReply(text, 'price_gbp')).toThrow(/^AI reply had no usable price_gbp value$/);
  });

  it('reads a history: bad dates and prices skipped, oldest first', () => {
    const text =
      '{"history": [{"date": "2024-03-01", "price": 2100}, {"date": "soon", "price": 5}, ' +
      '{"date": "2024-01-01", "price": 2000}, {"date": "2024-02-01", "price": "2050"}, 7]}';
    expect(aiHistoryFromReply(text)).toEqual([
      { t: Date.UTC(2024, 0, 1), price: 2000 },
      { t: Date.UTC(2024, 2, 1), price: 2100 },
    ]);
  });

  it.each([
    ['{"history": {"2024-01-01": 5}}', 'AI reply had no usable history array'],
    ['{"history": [{"date": "2024-01-01", "price": 5}]}', 'AI reply had too few usable history points'],
    ['{"history": []}', 'AI reply had too few usable history points'],
  ])('%s fails with %s', (text, message) => {
    expect(() => aiHistoryFromReply(text)).toThrow(message);
  });
});
