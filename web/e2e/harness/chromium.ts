// Real Chromium (Debian's /usr/bin/chromium) through playwright-core, for
// tests of the page outside the application; plus a small static server for
// the built page (web/dist).
import { existsSync, mkdtempSync, readFileSync, rmSync, statSync } from 'node:fs';
import { createServer } from 'node:http';
import type { AddressInfo } from 'node:net';
import { tmpdir } from 'node:os';
import { extname, join, normalize } from 'node:path';
import { chromium, type BrowserContext, type Page } from 'playwright-core';
import { repoRoot } from './app';
import { outsideHosts, type FixtureServer } from './fixture-server';

export const chromiumBinary = '/usr/bin/chromium';
export const distDir = join(repoRoot, 'web/dist');

export interface ChromiumOptions {
  /** Host name -> port on 127.0.0.1 (e.g. from `chromiumHostMap`). */
  hostMap?: Record<string, number>;
  /** Extra command-line flags. */
  args?: string[];
}

export interface ChromiumHandle {
  context: BrowserContext;
  page: Page;
  close(): Promise<void>;
}

/** Maps every outside host (or the given ones) to the fixture server's HTTPS port. */
export function chromiumHostMap(server: Pick<FixtureServer, 'httpsPort'>, hosts: string[] = outsideHosts): Record<string, number> {
  return Object.fromEntries(hosts.map((h) => [h, server.httpsPort]));
}

export async function startChromium(options: ChromiumOptions = {}): Promise<ChromiumHandle> {
  const userDataDir = mkdtempSync(join(tmpdir(), 'merovale-chromium-'));
  const rules = Object.entries(options.hostMap ?? {})
    .map(([host, port]) => `MAP ${host} 127.0.0.1:${port}`)
    .join(', ');
  const args = [
    '--no-sandbox',
    '--disable-gpu',
    '--disable-quic',
    '--no-first-run',
    '--disable-background-networking',
    '--disable-component-update',
    '--disable-sync',
    '--ignore-certificate-errors',
    ...(rules ? [`--host-resolver-rules=${rules}`] : []),
    ...(options.args ?? []),
  ];
  const context = await chromium.launchPersistentContext(userDataDir, {
    executablePath: chromiumBinary,
    headless: true,
    args,
    ignoreHTTPSErrors: true,
    locale: 'en-GB',
    timezoneId: 'Europe/London',
  });
  const page = context.pages()[0] ?? (await context.newPage());
  return {
    context,
    page,
    close: async () => {
      await context.close();
      rmSync(userDataDir, { recursive: true, force: true });
    },
  };
}

const types: Record<string, string> = {
  '.html': 'text/html; charset=utf-8',
  '.js': 'text/javascript; charset=utf-8',
  '.css': 'text/css; charset=utf-8',
  '.png': 'image/png',
  '.svg': 'image/svg+xml',
  '.json': 'application/json',
  '.ico': 'image/x-icon',
};

export interface StaticServer {
  url: string;
  port: number;
  close(): Promise<void>;
}

/** Serves a directory (the built page by default); unknown paths get /index.html, like the app. */
export async function serveDist(dir: string = distDir): Promise<StaticServer> {
  if (!existsSync(join(dir, 'index.html'))) throw new Error(`${dir} has no index.html: build the page first`);
  const srv = createServer((req, res) => {
    const path = decodeURIComponent(new URL(req.url ?? '/', 'http://x').pathname);
    let file = normalize(join(dir, path));
    if (!file.startsWith(dir) || !existsSync(file) || statSync(file).isDirectory()) file = join(dir, 'index.html');
    res.writeHead(200, { 'content-type': types[extname(file)] ?? 'application/octet-stream' });
    res.end(readFileSync(file));
  });
  const port = await new Promise<number>((resolve) => srv.listen(0, '127.0.0.1', () => resolve((srv.address() as AddressInfo).port)));
  return {
    url: `http://127.0.0.1:${port}`,
    port,
    close: () =>
      new Promise<void>((r) => {
        srv.closeAllConnections();
        srv.close(() => r());
      }),
  };
}
