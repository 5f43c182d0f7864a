// Benchmark: how long the first refresh after a page load takes in the real
// application when the gold long-term history host accepts the connection and
// never answers, against the same refresh with every feed answering, measured
// in the same run. Prints figures; asserts nothing about time.

import { afterAll, beforeAll, it } from 'vitest';
import { startApp, type AppHandle } from './harness/app';
import { appNetworkEnv, outsideHosts, startFixtureServer, type FixtureServer } from './harness/fixture-server';
import { feedFixture } from './fixtures/feeds';

const historyHost = 'history.example';
const rounds = 2;

let server: FixtureServer;
let app: AppHandle;

beforeAll(async () => {
  server = await startFixtureServer([...feedFixture().routes, { host: historyHost, path: '/never', reply: { never: true } }], {
    extraNames: [historyHost],
  });
  app = await startApp({ env: appNetworkEnv(server, [...outsideHosts, historyHost]) });
  await app.waitFor(() => document.querySelector('.status-bar .updated') !== null, 60_000);
});

afterAll(async () => {
  await app?.stop();
  await server?.close();
});

/** Loads the page with the gold long-term slot set so; milliseconds from the load to the end of its first refresh. */
async function firstRefreshMs(goldLt: object): Promise<number> {
  await app.exec((slot: object) => {
    localStorage.setItem('merovale-sources-v1', JSON.stringify({ goldLt: slot }));
    // A remembered failure would answer at once without asking the host.
    localStorage.removeItem('merovale-lt-fail-v1');
    (window as { beforeReload?: boolean }).beforeReload = true;
    location.reload();
  }, goldLt);
  await app.waitFor(() => !(window as { beforeReload?: boolean }).beforeReload && document.getElementById('root') !== null, 30_000);
  return app.execAsync(async () => {
    const end = performance.now() + 120_000;
    while (document.querySelector('.status-bar .updated') === null) {
      if (performance.now() > end) throw new Error('no refresh ended');
      await new Promise((r) => setTimeout(r, 20));
    }
    return performance.now();
  });
}

it('first refresh with a hung long-term history host', async () => {
  const hung: number[] = [];
  const answering: number[] = [];
  for (let i = 0; i < rounds; i += 1) {
    answering.push(await firstRefreshMs({ provider: 'off' }));
    hung.push(await firstRefreshMs({ provider: 'custom', customUrl: `https://${historyHost}/never` }));
  }
  const median = (xs: number[]) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)];
  const h = median(hung);
  const a = median(answering);
  process.stdout.write(
    `\n== first refresh after a page load, ${rounds} rounds\n` +
      `${'long-term host never answers'.padEnd(34)} ${h.toFixed(0).padStart(7)} ms   ` +
      `${'every feed answers'.padEnd(20)} ${a.toFixed(0).padStart(7)} ms   ratio ${(h / a).toFixed(1)}\n`,
  );
});
