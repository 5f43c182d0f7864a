// The native services as the page uses them, in the real application: the
// page's own nativeHttpFetch against the fixture server, refusals, aborts,
// the credential store across a restart and the Help action as the desktop
// fires it.
import { createServer, type Server } from 'node:http';
import type { AddressInfo } from 'node:net';
import { activateMenuHelp, countHelpEvents } from './harness/menu';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { startApp, type AppHandle } from './harness/app';
import { appNetworkEnv, startFixtureServer, type FixtureServer } from './harness/fixture-server';
import { pageModulesScript } from './harness/page-modules';

const modules = ['native/http', 'native/events', 'native/credentials', 'native/bridge'];

async function withModules(app: AppHandle): Promise<void> {
  await app.exec(await pageModulesScript(modules));
}

describe('native services in the application', () => {
  let server: FixtureServer;
  let slow: Server;
  let slowUrl = '';
  let app: AppHandle;

  beforeAll(async () => {
    server = await startFixtureServer([
      { host: 'api.gold-api.com', path: '/price/XAU', reply: { json: { price: 2000.5 }, headers: { 'X-Feed': 'gold' } } },
      { host: 'api.gold-api.com', method: 'POST', path: '/echo', reply: (r) => ({ status: 201, text: `got ${r.text}` }) },
      { host: 'api.gold-api.com', path: '/nothing', reply: { status: 204 } },
      { host: 'api.gold-api.com', path: '/away', reply: { status: 302, headers: { Location: 'http://10.20.30.40/x' } } },
      { host: 'api.gold-api.com', path: '/hang', reply: { never: true } },
    ]);
    // A head at once, then a body that never ends.
    slow = createServer((_req, res) => {
      res.writeHead(200, { 'Content-Type': 'text/plain' });
      res.write('first part ');
    });
    await new Promise<void>((r) => slow.listen(0, '127.0.0.1', () => r()));
    slowUrl = `http://127.0.0.1:${(slow.address() as AddressInfo).port}/stream`;
    app = await startApp({ env: appNetworkEnv(server) });
    await withModules(app);
  });
  afterAll(async () => {
    await app?.stop();
    slow?.closeAllConnections();
    slow?.close();
    await server?.close();
  });

  it('GET and POST with a text body through nativeHttpFetch', async () => {
    // The page's own refresh asks for the same price at about the same time:
    // the query tells this request from its.
    const got = await app.execAsync(async () => {
      const res = await window.__pageModules.nativeHttpFetch('https://api.gold-api.com/price/XAU?from=test', {
        headers: { 'User-Agent': 'Mozilla/5.0 (Desk)', Accept: 'application/json' },
      });
      return { status: res.status, ok: res.ok, url: res.url, feed: res.headers.get('x-feed'), body: await res.json() };
    });
    expect(got).toEqual({
      status: 200,
      ok: true,
      url: 'https://api.gold-api.com/price/XAU?from=test',
      feed: 'gold',
      body: { price: 2000.5 },
    });
    const ours = server.requestsTo('api.gold-api.com', '/price/XAU').filter((r) => r.query.get('from') === 'test');
    expect(ours).toHaveLength(1);
    const seen = ours[0];
    expect(seen.tls).toBe(true);
    expect(seen.headers['user-agent']).toBe('Mozilla/5.0 (Desk)');
    expect(seen.headers.accept).toBe('application/json');

    const posted = await app.execAsync(async () => {
      const res = await window.__pageModules.nativeHttpFetch('https://api.gold-api.com/echo', { method: 'POST', body: 'gold=1' });
      return { status: res.status, text: await res.text() };
    });
    expect(posted).toEqual({ status: 201, text: 'got gold=1' });
    const post = server.requestsTo('api.gold-api.com', '/echo').at(-1)!;
    expect(post.headers['content-type']).toBe('text/plain;charset=UTF-8');
    expect(post.text).toBe('gold=1');
  });

  it('a 204 has no body', async () => {
    const got = await app.execAsync(async () => {
      const res = await window.__pageModules.nativeHttpFetch('https://api.gold-api.com/nothing');
      return { status: res.status, body: res.body === null, text: await res.text() };
    });
    expect(got).toEqual({ status: 204, body: true, text: '' });
  });

  it('refuses a URL outside the allow list, also as a redirect target', async () => {
    const fail = (url: string) =>
      app.execAsync(async (u: string) => {
        try {
          await (await window.__pageModules.nativeHttpFetch(u)).text();
          return 'fetched';
        } catch (e) {
          return typeof e === 'string' ? e : `Error: ${(e as Error).message}`;
        }
      }, url);
    expect(await fail('http://192.168.4.4/feed')).toBe('url not allowed on the configured scope: http://192.168.4.4/feed');
    expect(await fail('https://api.gold-api.com/away')).toBe('url not allowed on the configured scope: http://10.20.30.40/x');
  });

  it('aborts before the send, while the head is awaited and while the body is read', async () => {
    const got = await app.execAsync(async (streamUrl: string) => {
      const { nativeHttpFetch } = window.__pageModules;
      const text = (e: unknown) => (typeof e === 'string' ? `string: ${e}` : `Error: ${(e as Error).message}`);
      const out: string[] = [];
      const early = new AbortController();
      early.abort();
      await nativeHttpFetch('https://api.gold-api.com/price/XAU', { signal: early.signal }).catch((e) => out.push(text(e)));
      const head = new AbortController();
      setTimeout(() => head.abort(), 300);
      await nativeHttpFetch('https://api.gold-api.com/hang', { signal: head.signal }).catch((e) => out.push(text(e)));
      const body = new AbortController();
      const res = await nativeHttpFetch(streamUrl, { signal: body.signal });
      setTimeout(() => body.abort(), 300);
      // The stream's own error (text() may wrap it in an error object).
      const reader = res.body!.getReader();
      try {
        while (!(await reader.read()).done);
      } catch (e) {
        out.push(text(e));
      }
      return out;
    }, slowUrl);
    expect(got).toEqual(['Error: Request cancelled', 'string: Request canceled', 'string: Request cancelled']);
  });

  it("refuses calls from a page that is not the application's own", async () => {
    await app.session.navigate('about:blank');
    try {
      const got = await app.execAsync(async () => {
        const post = (window as unknown as { webkit: { messageHandlers: Record<string, { postMessage(m: unknown): Promise<string> }> } })
          .webkit.messageHandlers.merovale;
        return {
          bridge: 'merovaleBridge' in window,
          // Answers are "j" and a JSON envelope, as the message of the post's rejection.
          answer: JSON.parse(
            (
              await post
                .postMessage({
                  cmd: 'http.fetch',
                  args: JSON.stringify({ clientConfig: { url: 'https://api.gold-api.com/price/XAU' } }),
                })
                .catch((e: Error) => e.message)
            ).slice(1),
          ),
        };
      });
      expect(got).toEqual({ bridge: false, answer: { ok: false, error: 'Command http.fetch not allowed by ACL' } });
    } finally {
      await app.session.navigate('merovale://app/index.html');
      await app.waitFor(() => document.getElementById('root')?.childElementCount);
      await withModules(app);
    }
  });

  it('the Help action from the session bus sends one event per activation', async () => {
    await countHelpEvents(app);
    const activate = () => activateMenuHelp(app.env);
    await activate();
    await app.waitFor(() => window.__helpSeen === 1);
    await activate();
    await app.waitFor(() => window.__helpSeen === 2);
    // Events arrive in order: once the third has come, a repeat of the first
    // two would have come before it.
    await activate();
    await app.waitFor(() => window.__helpSeen >= 3);
    expect(await app.exec(() => window.__helpSeen)).toBe(3);
  });
});

describe('credential store', () => {
  it('keeps a key in the desktop keyring across a restart', async () => {
    let app = await startApp({ dbus: 'shared' });
    const home = app.home;
    try {
      await withModules(app);
      const first = await app.execAsync(async () => {
        const m = window.__pageModules;
        await m.setCredential('e2e-history-key', 'gk-e2e-123');
        return m.credentialStoreKind();
      });
      expect(first).toBe('secure');
      expect(await app.exec(() => localStorage.length === 0 || !JSON.stringify(localStorage).includes('gk-e2e-123'))).toBe(true);
      await app.stop();
      app = await startApp({ dbus: 'shared', home });
      await withModules(app);
      const again = await app.execAsync(async () => {
        const m = window.__pageModules;
        await m.loadCredentials(['e2e-history-key']);
        const key = m.getCredential('e2e-history-key');
        await m.setCredential('e2e-history-key', '');
        const gone = await m.callNativeCommand<{ value: string | null }>('credentials.get', { name: 'e2e-history-key' });
        return { key, kind: m.credentialStoreKind(), gone: gone.value };
      });
      expect(again).toEqual({ key: 'gk-e2e-123', kind: 'secure', gone: null });
    } finally {
      await app.stop();
    }
  });
});
