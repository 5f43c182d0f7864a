import { afterEach, describe, expect, it, vi } from 'vitest';
import { HttpError, fetchJson, isAuthOrLimitError, netFetch } from './net';

function stubFetch(reply: () => Response) {
  const calls: { url: string; headers: Headers; method?: string }[] = [];
  vi.stubGlobal('fetch', async (input: string | URL, init?: RequestInit) => {
    calls.push({ url: String(input), headers: new Headers(init?.headers), method: init?.method });
    return reply();
  });
  return calls;
}

afterEach(() => {
  vi.unstubAllGlobals();
});

describe('netFetch', () => {
  it("outside the application gives the browser's fetch no native limit", async () => {
    const inits: (RequestInit | undefined)[] = [];
    vi.stubGlobal('fetch', async (_input: string | URL, init?: RequestInit) => {
      inits.push(init);
      return new Response('{}');
    });
    const signal = new AbortController().signal;
    await netFetch('https://example.test/x', { timeout: 20_000, signal, method: 'GET' });
    await netFetch('https://example.test/y');
    expect(inits[0]).toEqual({ signal, method: 'GET' });
    expect(inits[1]).toBeUndefined();
  });
});

describe('fetchJson', () => {
  it('asks for JSON and lets extra headers override the accept header', async () => {
    const calls = stubFetch(() => new Response('{"a":1}', { status: 200 }));
    expect(await fetchJson('https://example.test/x', { 'x-access-token': 'k' })).toEqual({ a: 1 });
    await fetchJson('https://example.test/y', { accept: 'text/plain' });
    expect(calls[0]).toMatchObject({ url: 'https://example.test/x', method: 'GET' });
    expect(calls[0].headers.get('accept')).toBe('application/json');
    expect(calls[0].headers.get('x-access-token')).toBe('k');
    expect(calls[1].headers.get('accept')).toBe('text/plain');
  });

  it.each([
    ['https://api.example.test/p', 404, 'HTTP 404 from api.example.test'],
    ['https://127.0.0.1:8443/p?q=1', 503, 'HTTP 503 from 127.0.0.1:8443'],
    ['https://api.example.test:443/p', 429, 'HTTP 429 from api.example.test'],
  ])('%s answering %i fails with an HttpError', async (url, status, message) => {
    stubFetch(() => new Response('{}', { status }));
    const error = await fetchJson(url).catch((e: unknown) => e);
    expect(error).toBeInstanceOf(HttpError);
    expect(error).toMatchObject({ name: 'HttpError', status, message });
  });

  it('a body that is not JSON fails with the parser error', async () => {
    stubFetch(() => new Response('<html>', { status: 200 }));
    await expect(fetchJson('https://example.test/')).rejects.toBeInstanceOf(SyntaxError);
  });
});

describe('helpers', () => {
  it.each([
    [new HttpError(401, 'h'), true],
    [new HttpError(403, 'h'), true],
    [new HttpError(429, 'h'), true],
    [new HttpError(404, 'h'), false],
    [new HttpError(500, 'h'), false],
    [new Error('HTTP 401 from h'), false],
    ['401', false],
  ])('isAuthOrLimitError(%s) is %s', (error, expected) => {
    expect(isAuthOrLimitError(error)).toBe(expected);
  });
});
