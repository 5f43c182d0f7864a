import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { installFakeBridge } from '../testing/fake-bridge';
import { FeedTimeoutError, feedFetchJson, feedTimeoutMs, nativeBackstopMs } from './feed-fetch';

type Transport = (signal: AbortSignal) => Promise<Response>;

// Records the signal each request was given; the transport decides how it answers.
function stubFetch(transport: Transport) {
  const signals: AbortSignal[] = [];
  vi.stubGlobal('fetch', (_input: string | URL, init?: RequestInit) => {
    const signal = init?.signal;
    if (!signal) throw new Error('no signal passed');
    signals.push(signal);
    return transport(signal);
  });
  return signals;
}

const never = () => new Promise<Response>(() => {});
const hungBody = () => Promise.resolve(new Response(new ReadableStream({ start() {} }), { status: 200 }));
// Like the browser's fetch: rejects with the signal's reason on abort.
const abortable: Transport = (signal) =>
  new Promise((_, reject) => signal.addEventListener('abort', () => reject(signal.reason as Error), { once: true }));

beforeEach(() => {
  vi.useFakeTimers();
});

afterEach(() => {
  vi.useRealTimers();
  vi.unstubAllGlobals();
});

describe('feedFetchJson', () => {
  it.each([
    ['a transport that ignores the abort', never, 'https://api.example.test/price/XAU', 'api.example.test'],
    ['a transport that honours the abort', abortable, 'https://127.0.0.1:8443/hist?x=1', '127.0.0.1:8443'],
    ['an answer whose body never comes', hungBody, 'https://feed.example.test/', 'feed.example.test'],
  ])('ends a hung request after the limit: %s', async (_name, transport, url, host) => {
    const signals = stubFetch(transport);
    const outcome = feedFetchJson(url).then(
      () => 'resolved',
      (e: unknown) => e,
    );
    await vi.advanceTimersByTimeAsync(feedTimeoutMs - 1);
    expect(signals[0].aborted).toBe(false);
    await vi.advanceTimersByTimeAsync(1);
    const error = await outcome;
    expect(error).toBeInstanceOf(FeedTimeoutError);
    expect(error).toMatchObject({ name: 'Error', message: `${host} did not answer within 20 s`, host });
    expect(signals[0].aborted).toBe(true);
  });

  it("inside the application gives the native transfer a backstop after the page's own limit", async () => {
    vi.resetModules();
    const chunks = [Uint8Array.of(...new TextEncoder().encode('{"price":1}'), 0), Uint8Array.of(1)];
    const fake = installFakeBridge({
      'http.fetch': () => 3,
      'http.fetch_send': () => ({ status: 200, statusText: 'OK', url: 'https://api.example.test/p', headers: [], rid: 3 }),
      'http.fetch_read_body': () => chunks.shift(),
    });
    // Loaded afresh, so the transport is chosen with the bridge present.
    const inApp = await import('./feed-fetch');
    await expect(inApp.feedFetchJson('https://api.example.test/p')).resolves.toEqual({ price: 1 });
    const start = fake.calls.find((c) => c.name === 'http.fetch');
    expect(start?.args.clientConfig).toMatchObject({ url: 'https://api.example.test/p', timeout: feedTimeoutMs + nativeBackstopMs });
    expect(nativeBackstopMs).toBeGreaterThan(0);
  });

  it('passes an answer through and leaves no timer behind', async () => {
    stubFetch(async () => new Response('{"price":2000}', { status: 200 }));
    await expect(feedFetchJson('https://api.example.test/p')).resolves.toEqual({ price: 2000 });
    expect(vi.getTimerCount()).toBe(0);
  });

  it('a failure before the limit keeps its own error', async () => {
    stubFetch(async () => new Response('{}', { status: 503 }));
    await expect(feedFetchJson('https://api.example.test/p')).rejects.toThrow('HTTP 503 from api.example.test');
    expect(vi.getTimerCount()).toBe(0);
  });

  it("the caller's abort ends the request at once with the caller's reason", async () => {
    const signals = stubFetch(abortable);
    const caller = new AbortController();
    const outcome = feedFetchJson('https://api.example.test/p', {}, { signal: caller.signal }).catch((e: unknown) => e);
    await vi.advanceTimersByTimeAsync(1000);
    const reason = new Error('refresh superseded');
    caller.abort(reason);
    expect(await outcome).toBe(reason);
    expect(signals[0].reason).toBe(reason);
    expect(vi.getTimerCount()).toBe(0);
  });
});
