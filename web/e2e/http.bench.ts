// Benchmark: the page reading a 4 MiB body through nativeHttpFetch in the real
// application, against the host's HTTP client (libcurl, as the curl tool)
// fetching the same body from the same server in the same run. Prints
// figures; asserts nothing about time.
import { execFile } from 'node:child_process';
import { promisify } from 'node:util';
import { afterAll, beforeAll, expect, it } from 'vitest';
import { startApp, type AppHandle } from './harness/app';
import { appNetworkEnv, connectTo, startFixtureServer, type FixtureServer } from './harness/fixture-server';
import { pageModulesScript } from './harness/page-modules';

const run = promisify(execFile);
const size = 4 * 1024 * 1024;
const rounds = 9;
const url = 'https://api.gold-api.com/bench/body';

let server: FixtureServer;
let app: AppHandle;

beforeAll(async () => {
  const body = Buffer.alloc(size);
  for (let i = 0; i < size; i++) body[i] = (i * 31) & 0xff;
  server = await startFixtureServer([
    { host: 'api.gold-api.com', path: '/bench/body', reply: { body, headers: { 'Content-Type': 'application/octet-stream' } } },
  ]);
  app = await startApp({ env: appNetworkEnv(server) });
  await app.exec(await pageModulesScript(['native/http']));
});

afterAll(async () => {
  await app?.stop();
  await server?.close();
});

const median = (xs: number[]) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)];

it('reads a 4 MiB body through nativeHttpFetch', async () => {
  const page: number[] = [];
  for (let i = 0; i < rounds; i++) {
    const r = await app
      .execAsync(async (u: string) => {
        const t0 = performance.now();
        const res = await window.__pageModules.nativeHttpFetch(u);
        const bytes = new Uint8Array(await res.arrayBuffer());
        return { ms: performance.now() - t0, length: bytes.length, probe: bytes[12345] };
      }, url)
      .catch((e: unknown) => {
        throw new Error(`round ${i}: ${String(e)}\n${app.output().slice(-2000)}`);
      });
    expect(r.length).toBe(size);
    expect(r.probe).toBe((12345 * 31) & 0xff);
    page.push(r.ms);
  }
  const connect = connectTo(server)
    .split(',')
    .flatMap((m) => ['--connect-to', m]);
  const host: number[] = [];
  for (let i = 0; i < rounds; i++) {
    const { stdout } = await run('curl', [
      '-sS',
      '--cacert',
      server.caFile,
      ...connect,
      '-o',
      '/dev/null',
      '-w',
      '%{time_total} %{size_download}',
      url,
    ]);
    const [secs, bytes] = stdout.trim().split(' ');
    expect(Number(bytes)).toBe(size);
    host.push(Number(secs) * 1000);
  }
  const p = median(page);
  const h = median(host);
  console.log(
    `4 MiB body, median of ${rounds}: page through nativeHttpFetch ${p.toFixed(1)} ms; host HTTP client alone (curl) ${h.toFixed(1)} ms; ratio ${(p / h).toFixed(2)}`,
  );
});
