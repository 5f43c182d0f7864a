import { afterEach, describe, expect, it, vi } from 'vitest';
import { installFakeBridge, type FakeBridge } from '../testing/fake-bridge';
import { nativeHttpFetch } from './http';

afterEach(() => vi.unstubAllGlobals());

const enc = new TextEncoder();
const chunk = (text: string) => Uint8Array.from([...enc.encode(text), 0]);

// A native side that answers one request with `status` and the body chunks.
function server(status = 200, chunks: string[] = ['he', 'llo'], headers: [string, string][] = [['Content-Type', 'text/plain']]) {
  const left = [...chunks];
  const fake = installFakeBridge({
    'http.fetch': () => 7,
    'http.fetch_send': () => ({ status, statusText: 'Fine', url: 'https://final.example/x', headers, rid: 7 }),
    'http.fetch_read_body': () => (left.length ? chunk(left.shift()!) : Uint8Array.of(1)),
    'http.fetch_cancel': () => null,
    'http.fetch_cancel_body': () => null,
  });
  return fake;
}

const config = (fake: FakeBridge) => (fake.calls[0].args.clientConfig ?? {}) as Record<string, unknown>;

describe('nativeHttpFetch', () => {
  it('sends the headers as given and reads the body in chunks', async () => {
    const fake = server();
    const res = await nativeHttpFetch('https://api.example/q?a=1', { headers: { 'User-Agent': 'Desk/1', Accept: 'application/json' } });
    expect(config(fake)).toMatchObject({
      method: 'GET',
      url: 'https://api.example/q?a=1',
      headers: [
        ['user-agent', 'Desk/1'],
        ['accept', 'application/json'],
      ],
      data: null,
    });
    expect(res.status).toBe(200);
    expect(res.ok).toBe(true);
    expect(res.statusText).toBe('Fine');
    expect(res.url).toBe('https://final.example/x');
    expect(res.headers.get('content-type')).toBe('text/plain');
    const copy = res.clone();
    expect(copy.url).toBe('https://final.example/x');
    expect(copy.headers.get('content-type')).toBe('text/plain');
    expect(await res.text()).toBe('hello');
    expect(fake.calls.filter((c) => c.name === 'http.fetch_read_body')).toHaveLength(3);
  });

  it.each([
    [20_000, 20_000],
    [1500.2, 1501],
    [undefined, undefined],
    [0, undefined],
    [-5, undefined],
    [Number.NaN, undefined],
    [Number.POSITIVE_INFINITY, undefined],
  ])("passes a caller's overall limit %s as whole milliseconds (%s)", async (given, sent) => {
    const fake = server();
    await nativeHttpFetch('https://api.example/q', { timeout: given });
    expect(config(fake).timeout).toBe(sent);
    // What crosses the bridge: no key at all when the native default applies.
    expect('timeout' in (JSON.parse(JSON.stringify(config(fake))) as object)).toBe(sent !== undefined);
  });

  it('keeps the order of headers given as a list', async () => {
    const fake = server();
    const given: [string, string][] = [
      ['content-type', 'application/json'],
      ['x-api-key', 'k'],
      ['anthropic-version', '2023-06-01'],
    ];
    await nativeHttpFetch('https://api.example/m', { method: 'POST', body: '{}', headers: given });
    expect(config(fake).headers).toEqual(given);
  });

  it('carries a text body as bytes with the platform text type', async () => {
    const fake = server();
    await nativeHttpFetch('http://localhost:1234/in', { method: 'post', body: 'héllo' });
    expect(config(fake).method).toBe('POST');
    expect(config(fake).headers).toEqual([['content-type', 'text/plain;charset=UTF-8']]);
    const body = fake.calls[0].options?.body;
    expect(body).toBeInstanceOf(Uint8Array);
    expect(new TextDecoder().decode(body)).toBe('héllo');
    // The page's own type wins.
    const again = server();
    await nativeHttpFetch('http://localhost:1234/in', { method: 'POST', body: '{}', headers: { 'content-type': 'application/json' } });
    expect(config(again).headers).toEqual([['content-type', 'application/json']]);
  });

  it.each([204, 304])('a %i reply has no body', async (status) => {
    const fake = server(status, []);
    const res = await nativeHttpFetch('https://api.example/none');
    expect(res.body).toBeNull();
    expect(await res.text()).toBe('');
    expect(fake.calls.some((c) => c.name === 'http.fetch_read_body')).toBe(false);
  });

  it('a signal that has already fired never reaches the native side', async () => {
    const fake = server();
    const ctl = new AbortController();
    ctl.abort();
    const err = await nativeHttpFetch('https://api.example/', { signal: ctl.signal }).catch((e: unknown) => e);
    expect(err).toBeInstanceOf(Error);
    expect((err as Error).message).toBe('Request cancelled');
    expect(fake.calls).toHaveLength(0);
  });

  it('an abort while the head is awaited fails with the service text', async () => {
    let failSend: (reason: string) => void = () => {};
    const fake = server();
    fake.ops['http.fetch_send'] = () => new Promise((_, reject) => (failSend = reject));
    fake.ops['http.fetch_cancel'] = () => {
      failSend('Request canceled');
      return null;
    };
    const ctl = new AbortController();
    const pending = nativeHttpFetch('https://api.example/', { signal: ctl.signal });
    await vi.waitFor(() => expect(fake.calls.some((c) => c.name === 'http.fetch_send')).toBe(true));
    ctl.abort();
    await expect(pending).rejects.toBe('Request canceled');
    expect(fake.calls.find((c) => c.name === 'http.fetch_cancel')?.args).toEqual({ rid: 7 });
  });

  it('an abort while the body is read errors it with the plain text and releases it', async () => {
    const fake = server(200, ['first']);
    fake.ops['http.fetch_read_body'] = (() => {
      let n = 0;
      return () => (n++ === 0 ? chunk('first') : new Promise(() => {}));
    })();
    const ctl = new AbortController();
    const res = await nativeHttpFetch('https://api.example/', { signal: ctl.signal });
    const reader = res.body!.getReader();
    expect(new TextDecoder().decode((await reader.read()).value)).toBe('first');
    const next = reader.read();
    ctl.abort();
    await expect(next).rejects.toBe('Request cancelled');
    expect(fake.calls.some((c) => c.name === 'http.fetch_cancel_body')).toBe(true);
  });

  it('a failed read errors the body with the native message', async () => {
    const fake = server();
    fake.ops['http.fetch_read_body'] = () => Promise.reject('Operation too slow');
    const res = await nativeHttpFetch('https://api.example/');
    await expect(res.text()).rejects.toBe('Operation too slow');
    expect(fake.calls.some((c) => c.name === 'http.fetch_cancel_body')).toBe(true);
  });

  it('passes the native refusal on unchanged', async () => {
    const fake = server();
    fake.ops['http.fetch'] = (args) =>
      Promise.reject(`url not allowed on the configured scope: ${(args.clientConfig as { url: string }).url}`);
    await expect(nativeHttpFetch('http://192.168.1.2/')).rejects.toBe('url not allowed on the configured scope: http://192.168.1.2/');
  });
});
