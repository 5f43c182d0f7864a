// A heavy user's dealer checks on a busy machine: three dealer rows whose pages
// answer 403 with a bot-check page ("Just a moment…"), each row checked about
// once a second (so every check goes on to the hidden browser view and waits
// out its 30 s there), while every core is kept busy for the soak's first
// minute. The host must live through it and answer every check. Bounded: a
// fixed soak time, at most three checks of a row at once.
import { type ChildProcess, spawn } from 'node:child_process';
import { availableParallelism } from 'node:os';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { startApp, type AppHandle } from './harness/app';
import { appNetworkEnv, startFixtureServer, type FixtureServer } from './harness/fixture-server';
import { pageBundle } from './fixtures/page-bundle';
import type { DealerRow } from '../src/domain/dealer-rows';
import { dealerRow } from '../src/testing/dealer-row';

const soakMs = 75_000;
const loadMs = 60_000;
const perRow = 3;

// The shape of a Cloudflare challenge page: a script of its own that never
// gets its answer here, so no price ever shows.
const botCheck = (ray: string) => `<!DOCTYPE html><html lang="en-US"><head><title>Just a moment...</title>
<meta http-equiv="Content-Type" content="text/html; charset=UTF-8"><meta name="robots" content="noindex,nofollow">
<meta name="viewport" content="width=device-width,initial-scale=1"></head><body>
<div class="main-wrapper" role="main"><div class="main-content"><h1 class="zone-name-title h1">shop.example</h1>
<h2 class="h2" id="challenge-running">Checking if the site connection is secure</h2>
<noscript><div class="h2"><span id="challenge-error-text">Enable JavaScript and cookies to continue</span></div></noscript>
<div id="challenge-body-text" class="core-msg spacer">shop.example needs to review the security of your connection before proceeding.</div></div></div>
<script>(function(){window._cf_chl_opt={cvId: '3',cZone: 'shop.example',cType: 'managed',cRay: '${ray}',cH: 'x'};
var a = document.createElement('script'); a.src = '/cdn-cgi/challenge-platform/h/g/orchestrate/chl_page/v1?ray=${ray}';
document.getElementsByTagName('head')[0].appendChild(a);}());</script>
<div class="footer" role="contentinfo">Ray ID: <code>${ray}</code> · Performance &amp; security by Cloudflare</div></body></html>`;

interface Soak {
  started: number;
  settled: number;
  tally: Record<string, number>;
  done: boolean;
}

// Busy children on every core, each ending itself after `ms`.
function loadEveryCore(ms: number): ChildProcess[] {
  return Array.from({ length: availableParallelism() }, () =>
    spawn(process.execPath, ['-e', `const end = Date.now() + ${ms}; while (Date.now() < end) {}`], { stdio: 'ignore' }),
  );
}

describe('dealer checks that all go on to the browser view, on a loaded machine', () => {
  let server: FixtureServer;
  let app: AppHandle;
  let load: ChildProcess[] = [];

  beforeAll(async () => {
    server = await startFixtureServer(
      ['a', 'b', 'c'].map((n, i) => ({
        path: `/dealer-${n}.html`,
        reply: {
          status: 403,
          text: botCheck(`8f2c${i}a1b9d3e7${i}f00`),
          headers: { 'content-type': 'text/html; charset=UTF-8', 'cf-mitigated': 'challenge', server: 'cloudflare' },
        },
      })),
    );
    app = await startApp({ env: appNetworkEnv(server) });
    await app.exec(await pageBundle('./dealers-page.ts'));
  }, 120_000);

  afterAll(async () => {
    for (const c of load) c.kill('SIGKILL');
    await app?.stop();
    await server?.close();
  });

  it(
    'lives through them and answers every one',
    async () => {
      const rows = ['a', 'b', 'c'].map((n) => dealerRow({ url: `${server.httpUrl}/dealer-${n}.html` }));
      load = loadEveryCore(loadMs);
      // The page presses each row's check once a second while fewer than
      // `perRow` of that row's checks are under way, then waits for the rest.
      await app.exec(
        (rows: DealerRow[], soakMs: number, perRow: number) => {
          type Outcome = { ok: boolean; message?: string } | null;
          const w = window as unknown as {
            __soak: Soak;
            dealersUnderTest: { start(id: string, row: DealerRow, gbpPerG: number): void; outcome(id: string): Outcome };
          };
          const soak: Soak = (w.__soak = { started: 0, settled: 0, tally: {}, done: false });
          const running = rows.map(() => new Set<string>());
          const t0 = Date.now();
          const tick = setInterval(() => {
            const pressing = Date.now() - t0 < soakMs;
            rows.forEach((row, i) => {
              for (const id of running[i]) {
                const o = w.dealersUnderTest.outcome(id);
                if (!o) continue;
                running[i].delete(id);
                soak.settled += 1;
                const key = o.ok ? 'priced' : String(o.message);
                soak.tally[key] = (soak.tally[key] ?? 0) + 1;
              }
              if (pressing && running[i].size < perRow) {
                const id = `row${i}-${soak.started++}`;
                running[i].add(id);
                w.dealersUnderTest.start(id, row, 80);
              }
            });
            if (!pressing && running.every((r) => r.size === 0)) {
              clearInterval(tick);
              soak.done = true;
            }
          }, 1000);
        },
        rows,
        soakMs,
        perRow,
      );
      // Each check ends within the browser view's 45 s after the last press.
      await app.waitFor(() => (window as unknown as { __soak: Soak }).__soak.done, soakMs + 120_000);
      const soak = (await app.exec(() => (window as unknown as { __soak: Soak }).__soak)) as Soak;
      console.log(`harvest soak: ${soak.started} checks, ${JSON.stringify(soak.tally)}`);
      expect(soak.started).toBeGreaterThanOrEqual(3 * perRow);
      expect(soak.settled, app.output()).toBe(soak.started);
      // No price on a bot check: every check ends in the pipeline's own message.
      expect(soak.tally).toEqual({
        "Blocked by the dealer's bot protection; the browser view saw no £ prices on the rendered page — enter the price manually":
          soak.started,
      });
    },
    soakMs + 240_000,
  );
});
