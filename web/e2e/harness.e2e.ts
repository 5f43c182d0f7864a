// The harness itself: the fixture server plays outside hosts for curl (as the
// app's HTTP client reaches it) and for Chromium, and a host no test routed
// goes nowhere but a closed loopback port. A page that loses its web process
// under the driver is reported as such.
import { execFile } from 'node:child_process';
import { readFileSync } from 'node:fs';
import { promisify } from 'node:util';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { startApp } from './harness/app';
import { chromiumHostMap, serveDist, startChromium } from './harness/chromium';
import { closedPort, connectTo, outsideHosts, startFixtureServer, type FixtureServer } from './harness/fixture-server';
import { pageModulesScript } from './harness/page-modules';

declare global {
  interface Window {
    __beforeTheLoss?: boolean;
  }
}

const run = promisify(execFile);

describe('fixture server', () => {
  let server: FixtureServer;
  beforeAll(async () => {
    server = await startFixtureServer([
      { host: 'api.gold-api.com', path: '/price/XAU', reply: { json: { price: 2000.5 } } },
      { host: 'api.frankfurter.app', path: /^\/v1\/latest$/, reply: (r) => ({ json: { symbols: r.query.get('symbols') } }) },
      { method: 'POST', path: '/echo', reply: (r) => ({ status: 201, text: r.text }) },
      { path: '/hang', reply: { never: true } },
    ]);
  });
  afterAll(async () => {
    await server?.close();
  });

  it('answers by host and path over TLS that curl trusts through the CA file', async () => {
    // The same mapping the app's HTTP client gets, one entry per host.
    const connect = connectTo(server)
      .split(',')
      .flatMap((m) => ['--connect-to', m]);
    // curl runs asynchronously: the server answers from this same process.
    const curl = async (...args: string[]) => (await run('curl', ['-sS', ...args], { encoding: 'utf8' })).stdout;
    const get = (url: string) => curl('--cacert', server.caFile, ...connect, url);
    expect(JSON.parse(await get('https://api.gold-api.com/price/XAU'))).toEqual({ price: 2000.5 });
    expect(JSON.parse(await get('https://api.frankfurter.app/v1/latest?base=USD&symbols=EUR,GBP'))).toEqual({ symbols: 'EUR,GBP' });
    const other = await curl('-o', '/dev/null', '-w', '%{http_code}', `${server.httpUrl}/nothing`);
    expect(other).toBe('404');
    const rec = server.requestsTo('api.gold-api.com', '/price/XAU');
    expect(rec).toHaveLength(1);
    expect(rec[0].tls).toBe(true);
    expect(rec[0].rawHeaders[0][0]).toBe('Host');
  });

  it('records bodies and header order, and can leave a request unanswered', async () => {
    const res = await fetch(`${server.httpUrl}/echo`, { method: 'POST', body: 'a=1', headers: { 'X-First': '1', 'X-Second': '2' } });
    expect(res.status).toBe(201);
    expect(await res.text()).toBe('a=1');
    expect(res.headers.get('access-control-allow-origin')).toBe('*');
    const names = server.requests.at(-1)!.rawHeaders.map(([k]) => k.toLowerCase());
    expect(names.indexOf('x-first')).toBeLessThan(names.indexOf('x-second'));
    await expect(fetch(`${server.httpUrl}/hang`, { signal: AbortSignal.timeout(300) })).rejects.toThrow();
  });

  it('plays the outside hosts for Chromium', async () => {
    const site = await serveDist();
    const browser = await startChromium({ hostMap: chromiumHostMap(server) });
    try {
      await browser.page.goto(site.url);
      expect(await browser.page.title()).toBe('Orvanta UK');
      const got = await browser.page.evaluate(async () => (await fetch('https://api.gold-api.com/price/XAU')).json());
      expect(got).toEqual({ price: 2000.5 });
    } finally {
      await browser.close();
      await site.close();
    }
  });
});

describe('the test network', () => {
  it.skipIf(process.env.MEROVALE_TEST_NETNS === 'unavailable')('has loopback alone', () => {
    // /proc/net/dev lists the interfaces of the reader's own namespace.
    const names = readFileSync('/proc/net/dev', 'utf8')
      .split('\n')
      .slice(2)
      .map((line) => line.split(':')[0].trim())
      .filter((n) => n !== '');
    expect(names).toEqual(['lo']);
  });

  it('refuses every built-in host that no test routed, without looking it up', async () => {
    const app = await startApp();
    try {
      await app.exec(await pageModulesScript(['native/http']));
      const failures = await app.execAsync(async (hosts: string[]) => {
        const out: string[] = [];
        for (const host of hosts) {
          const error = await window.__pageModules.nativeHttpFetch(`https://${host}/`).then(
            () => 'answered',
            (e: unknown) => (typeof e === 'string' ? e : (e as Error).message),
          );
          out.push(`${host}: ${error}`);
        }
        return out;
      }, outsideHosts);
      // curl names where it was sent: the closed port, never a lookup of the host.
      expect(failures).toEqual(
        outsideHosts.map((host) =>
          expect.stringMatching(
            new RegExp(`^${host}: Failed to connect to 127\\.0\\.0\\.1 port ${closedPort} after \\d+ ms: Couldn't connect to server$`),
          ),
        ),
      );
    } finally {
      await app.stop();
    }
  });
});

describe('the application under the driver', () => {
  it("says the page's web process was lost and the page reloaded, once the session ends with it", async () => {
    const app = await startApp();
    try {
      await app.exec(() => {
        window.__beforeTheLoss = true;
      });
      const { stdout } = await run('ps', ['-o', 'pid=,comm=', '-g', String(app.processGroup)], { encoding: 'utf8' });
      const web = stdout
        .split('\n')
        .map((line) => line.trim().split(/\s+/))
        .filter(([, name]) => name?.startsWith('WebKitWebProces'))
        .map(([pid]) => Number(pid));
      expect(web.length).toBeGreaterThan(0);
      for (const pid of web) process.kill(pid, 'SIGKILL');
      // A session that outlived the loss would see the reloaded page here.
      await expect(app.waitFor(() => window.__beforeTheLoss === undefined, 30_000)).rejects.toThrow(
        /^the page's web process was lost and the page reloaded, which ends the WebDriver session \(the app said: window "main": .*it crashed or was killed/,
      );
      await expect(app.exec(() => 1)).rejects.toThrow("the page's web process was lost and the page reloaded");
    } finally {
      await app.stop();
    }
  });
});
