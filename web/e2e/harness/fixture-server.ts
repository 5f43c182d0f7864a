// Local stand-ins for the outside services: one HTTP and one HTTPS server on
// 127.0.0.1 that answer by Host header and path, so one server can play
// several real hosts. The HTTPS certificate is made at test time by openssl,
// signed by a throwaway CA whose file the app trusts through its test seam.
import { execFileSync } from 'node:child_process';
import { mkdtempSync, readFileSync, writeFileSync } from 'node:fs';
import { createServer as createHttpServer, type IncomingMessage, type Server, type ServerResponse } from 'node:http';
import { createServer as createHttpsServer } from 'node:https';
import type { AddressInfo } from 'node:net';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { anthropicApiHost, openAiApiHost } from '../../src/domain/ai-client';
import * as builtInFeedHosts from '../../src/native/hosts';

/** Hosts of the outside services the page talks to, read from the page's own table. */
export const outsideHosts: string[] = [...Object.values(builtInFeedHosts), anthropicApiHost, openAiApiHost];

/** Names the certificate covers by default (wildcards allowed). */
export const certificateNames = [
  ...outsideHosts,
  '*.gold-api.com',
  '*.swissquote.com',
  '*.frankfurter.app',
  '*.finance.yahoo.com',
  'localhost',
];

export interface RecordedRequest {
  method: string;
  /** Host header without the port, lower case. */
  host: string;
  /** Whether it came in over HTTPS. */
  tls: boolean;
  path: string;
  query: URLSearchParams;
  /** Headers in the order they arrived, names as sent. */
  rawHeaders: [string, string][];
  /** Headers by lower-case name (repeated ones joined by ", "). */
  headers: Record<string, string>;
  body: Buffer;
  /** The request body as text. */
  text: string;
  time: number;
}

export interface Reply {
  status?: number;
  json?: unknown;
  text?: string;
  body?: Buffer | Uint8Array;
  headers?: Record<string, string>;
  /** Wait this long before answering. */
  delayMs?: number;
  /** Never answer (the socket stays open until close()). */
  never?: boolean;
}

export interface Route {
  /** Host to match (Host header, port ignored); any host when absent. */
  host?: string;
  /** Method to match; any when absent. */
  method?: string;
  /** Exact path (no query), or a pattern tested against the path. */
  path: string | RegExp;
  reply: Reply | ((req: RecordedRequest) => Reply | Promise<Reply>);
}

export interface FixtureServer {
  httpPort: number;
  httpsPort: number;
  httpUrl: string;
  httpsUrl: string;
  /** PEM file of the CA that signed the HTTPS certificate. */
  caFile: string;
  /** Every request answered so far, in order of arrival (OPTIONS preflights included). */
  requests: RecordedRequest[];
  /** The routes in match order; may be changed while the server runs. */
  routes: Route[];
  /** Adds routes in front of the existing ones. */
  route(...routes: Route[]): void;
  /** Requests for one host (and path, when given). */
  requestsTo(host: string, path?: string | RegExp): RecordedRequest[];
  close(): Promise<void>;
}

interface Certificate {
  caFile: string;
  key: string;
  cert: string;
}

const certCache = new Map<string, Certificate>();

/** A CA and a leaf certificate for `names`, made once per process and name list. */
export function makeCertificate(names: string[] = certificateNames): Certificate {
  const cacheKey = names.join(',');
  const cached = certCache.get(cacheKey);
  if (cached) return cached;
  const dir = mkdtempSync(join(tmpdir(), 'merovale-cert-'));
  const f = (n: string) => join(dir, n);
  const ossl = (args: string[]) => execFileSync('openssl', args, { stdio: ['ignore', 'ignore', 'pipe'] });
  ossl([
    'req',
    '-x509',
    '-newkey',
    'rsa:2048',
    '-nodes',
    '-keyout',
    f('ca.key'),
    '-out',
    f('ca.pem'),
    '-days',
    '3',
    '-subj',
    '/CN=Merovale Test CA',
    '-addext',
    'basicConstraints=critical,CA:TRUE',
    '-addext',
    'keyUsage=critical,keyCertSign,cRLSign',
  ]);
  ossl(['req', '-newkey', 'rsa:2048', '-nodes', '-keyout', f('leaf.key'), '-out', f('leaf.csr'), '-subj', '/CN=merovale-fixture']);
  const san = [...names.map((n) => `DNS:${n}`), 'IP:127.0.0.1'].join(',');
  writeFileSync(
    f('leaf.ext'),
    `subjectAltName=${san}\nbasicConstraints=CA:FALSE\nextendedKeyUsage=serverAuth\nkeyUsage=digitalSignature,keyEncipherment\n`,
  );
  ossl([
    'x509',
    '-req',
    '-in',
    f('leaf.csr'),
    '-CA',
    f('ca.pem'),
    '-CAkey',
    f('ca.key'),
    '-CAcreateserial',
    '-out',
    f('leaf.pem'),
    '-days',
    '3',
    '-extfile',
    f('leaf.ext'),
  ]);
  const made = { caFile: f('ca.pem'), key: readFileSync(f('leaf.key'), 'utf8'), cert: readFileSync(f('leaf.pem'), 'utf8') };
  certCache.set(cacheKey, made);
  return made;
}

/** MEROVALE_TEST_CONNECT_TO for the app: each "host:443" goes to the fixture's HTTPS port. */
export function connectTo(server: Pick<FixtureServer, 'httpsPort'>, hosts: string[] = outsideHosts): string {
  return hosts.map((h) => `${h}:443:127.0.0.1:${server.httpsPort}`).join(',');
}

/** The environment that sends the app's HTTP client to the fixture server. */
export function appNetworkEnv(server: FixtureServer, hosts: string[] = outsideHosts): Record<string, string> {
  return { MEROVALE_TEST_CONNECT_TO: connectTo(server, hosts), MEROVALE_TEST_CA_FILE: server.caFile };
}

/** A loopback port nothing listens on: below the ephemeral range, so no fixture server is ever given it. */
export const closedPort = 1;

/**
 * A test's MEROVALE_TEST_CONNECT_TO with every built-in host, at any port,
 * sent to the closed port after it: curl takes the first entry that matches,
 * so what the test routed wins, and a host it forgot fails to connect at
 * once instead of being looked up.
 */
export function withOutsideHostsClosed(testConnectTo = ''): string {
  return [testConnectTo, ...outsideHosts.map((h) => `${h}::127.0.0.1:${closedPort}`)].filter((e) => e !== '').join(',');
}

const cors = {
  'access-control-allow-origin': '*',
  'access-control-allow-methods': 'GET, POST, PUT, PATCH, DELETE, OPTIONS',
  'access-control-allow-headers': '*',
  'access-control-expose-headers': '*',
  'access-control-max-age': '600',
};

function matches(route: Route, req: RecordedRequest): boolean {
  if (route.host && route.host.toLowerCase() !== req.host) return false;
  if (route.method && route.method.toUpperCase() !== req.method) return false;
  return typeof route.path === 'string' ? route.path === req.path : route.path.test(req.path);
}

export async function startFixtureServer(routes: Route[] = [], options: { extraNames?: string[] } = {}): Promise<FixtureServer> {
  const cert = makeCertificate([...certificateNames, ...(options.extraNames ?? [])]);
  const requests: RecordedRequest[] = [];
  const state = { routes: [...routes] };
  const hanging = new Set<ServerResponse>();

  const handle = (tls: boolean) => (req: IncomingMessage, res: ServerResponse) => {
    const chunks: Buffer[] = [];
    req.on('data', (c: Buffer) => chunks.push(c));
    req.on('end', () => {
      void (async () => {
        const url = new URL(req.url ?? '/', 'http://fixture');
        const rawHeaders: [string, string][] = [];
        for (let i = 0; i + 1 < req.rawHeaders.length; i += 2) rawHeaders.push([req.rawHeaders[i], req.rawHeaders[i + 1]]);
        const headers: Record<string, string> = {};
        for (const [k, v] of rawHeaders) {
          const key = k.toLowerCase();
          headers[key] = key in headers ? `${headers[key]}, ${v}` : v;
        }
        const body = Buffer.concat(chunks);
        const rec: RecordedRequest = {
          method: (req.method ?? 'GET').toUpperCase(),
          host: (headers.host ?? '').replace(/:\d+$/, '').toLowerCase(),
          tls,
          path: url.pathname,
          query: url.searchParams,
          rawHeaders,
          headers,
          body,
          text: body.toString('utf8'),
          time: Date.now(),
        };
        requests.push(rec);
        const route = state.routes.find((r) => matches(r, rec));
        if (!route) {
          if (rec.method === 'OPTIONS') {
            res.writeHead(204, cors).end();
          } else {
            res.writeHead(404, { ...cors, 'content-type': 'text/plain' }).end(`no fixture route for ${rec.host}${rec.path}`);
          }
          return;
        }
        let reply: Reply;
        try {
          reply = typeof route.reply === 'function' ? await route.reply(rec) : route.reply;
        } catch (e) {
          res.writeHead(500, { ...cors, 'content-type': 'text/plain' }).end(`fixture route failed: ${String(e)}`);
          return;
        }
        if (reply.never) {
          hanging.add(res);
          res.on('close', () => hanging.delete(res));
          return;
        }
        if (reply.delayMs) await new Promise((r) => setTimeout(r, reply.delayMs));
        let payload: Buffer;
        let type: string;
        if (reply.json !== undefined) {
          payload = Buffer.from(JSON.stringify(reply.json));
          type = 'application/json';
        } else if (reply.text !== undefined) {
          payload = Buffer.from(reply.text);
          type = 'text/plain; charset=utf-8';
        } else {
          payload = Buffer.from(reply.body ?? new Uint8Array());
          type = 'application/octet-stream';
        }
        if (res.destroyed) return;
        res.writeHead(reply.status ?? 200, { ...cors, 'content-type': type, ...reply.headers });
        res.end(payload);
      })();
    });
  };

  const http = createHttpServer(handle(false));
  const https = createHttpsServer({ key: cert.key, cert: cert.cert }, handle(true));
  const listen = (srv: Server) =>
    new Promise<number>((resolve, reject) => {
      srv.once('error', reject);
      srv.listen(0, '127.0.0.1', () => resolve((srv.address() as AddressInfo).port));
    });
  const [httpPort, httpsPort] = await Promise.all([listen(http), listen(https)]);

  return {
    httpPort,
    httpsPort,
    httpUrl: `http://127.0.0.1:${httpPort}`,
    httpsUrl: `https://127.0.0.1:${httpsPort}`,
    caFile: cert.caFile,
    requests,
    get routes() {
      return state.routes;
    },
    set routes(r: Route[]) {
      state.routes = r;
    },
    route(...more: Route[]) {
      state.routes.unshift(...more);
    },
    requestsTo(host: string, path?: string | RegExp) {
      return requests.filter(
        (r) => r.host === host.toLowerCase() && (path === undefined || (typeof path === 'string' ? r.path === path : path.test(r.path))),
      );
    },
    close: async () => {
      for (const res of hanging) res.destroy();
      for (const srv of [http, https]) srv.closeAllConnections();
      await Promise.all([http, https].map((srv) => new Promise<void>((r) => srv.close(() => r()))));
    },
  };
}
