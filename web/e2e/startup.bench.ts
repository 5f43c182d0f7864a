// Benchmark: start-up of the application with an empty store and with the
// full store of a long-time user, against a bare GTK 4 + WebKitGTK window
// (native/bench) measured in the same run: time from process start to the
// first painted frame, the page's steps on the way there, time until every
// card shows its data, and memory as proportional set size and private
// memory per process (UI, web, network), with the mappings (libraries,
// anonymous memory, fonts) that differ most. In diagnostic runs apart from the
// measured ones it splits the first layout by part and by its fonts. With
// the full store it also times, on their own in the page, the reads the
// page makes before its first frame.
// The machine may be shared: the runs are interleaved and medians printed.
// Prints figures; asserts nothing.
import { cpSync, existsSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { afterAll, beforeAll, it } from 'vitest';
import { appEnv, repoRoot, startPrivateBus, testBinary } from './harness/app';
import { appNetworkEnv, startFixtureServer, type FixtureServer } from './harness/fixture-server';
import { writeFullStore, type StoreSummary } from './fixtures/full-store';
import { firstLayoutByFonts, firstLayoutByPart } from './startup-bench/first-layout';
import { measure, type Run } from './startup-bench/measure';
import { outsideServices } from './startup-bench/outside-services';
import {
  emptyStoreCards,
  fullStoreCards,
  pageScript,
  settleMs,
  type CardReady,
  type PageReport,
  type ViewSize,
} from './startup-bench/page-report';
import { timePageReads } from './startup-bench/page-reads';
import { startupReport } from './startup-bench/report';
import { firstStart } from './startup-bench/unanswered-runs';

const rounds = 7;
const bareBinary = join(repoRoot, 'build/test-tree/bench/bare-webview');

let server: FixtureServer;
let bus: Awaited<ReturnType<typeof startPrivateBus>>;
let work: string;
// Homes as they are after one start of the application (its caches written),
// copied afresh for every run so that each run starts from the same store.
let emptyHome: string;
let fullHome: string;
let fullSummary: StoreSummary;

beforeAll(async () => {
  server = await startFixtureServer(outsideServices());
  bus = await startPrivateBus([]);
  work = mkdtempSync(join(tmpdir(), 'merovale-bench-'));
  emptyHome = join(work, 'empty-home');
  fullHome = join(work, 'full-home');
  // Written while every feed fails, so the page records nothing over the store.
  const failing = await startFixtureServer([]);
  try {
    fullSummary = await writeFullStore(fullHome, appNetworkEnv(failing));
  } finally {
    await failing.close();
  }
  await firstStart(emptyHome);
  await firstStart(fullHome);
}, 300_000);

afterAll(async () => {
  await bus?.stop();
  await server?.close();
  // WebKit's helper processes may still be writing their caches for a moment.
  if (work) rmSync(work, { recursive: true, force: true, maxRetries: 10, retryDelay: 200 });
});

async function runApp(pristineHome: string, cards: CardReady[]): Promise<Run> {
  const dir = mkdtempSync(join(work, 'run-'));
  try {
    const home = join(dir, 'home');
    cpSync(pristineHome, home, { recursive: true });
    const script = join(dir, 'script.js');
    const result = join(dir, 'result.json');
    writeFileSync(script, pageScript(cards));
    const env = appEnv(home, {
      DBUS_SESSION_BUS_ADDRESS: bus.address,
      MEROVALE_TEST_PAGE_SCRIPT: script,
      MEROVALE_TEST_PAGE_RESULT: result,
      MEROVALE_TEST_PAGE_STAY: '1',
      ...appNetworkEnv(server),
    });
    return await measure(testBinary, [], env, () => {
      if (!existsSync(result)) return undefined;
      const out = JSON.parse(readFileSync(result, 'utf8')) as PageReport & { error?: string };
      if (out.error) throw new Error(`the page script failed: ${out.error}`);
      return out;
    });
  } finally {
    rmSync(dir, { recursive: true, force: true, maxRetries: 10, retryDelay: 200 });
  }
}

/** The bare window, at the application's start size or with its view the size given. */
async function runBare(view?: ViewSize): Promise<Run> {
  const env = appEnv(join(work, 'bare-home'), { DBUS_SESSION_BUS_ADDRESS: bus.address });
  return measure(
    bareBinary,
    ['--stay', ...(view ? ['--view', `${view.width}x${view.height}`] : [])],
    env,
    (stdout) => {
      const line = stdout.split('\n').find((l) => l.startsWith('{'));
      return line ? (JSON.parse(line) as PageReport) : undefined;
    },
    settleMs,
  );
}

it('start-up with an empty and a full store, against a bare window', async () => {
  if (!existsSync(bareBinary)) throw new Error(`${bareBinary} is missing: make build-test builds it`);
  const storeChars = Object.values(fullSummary.chars).reduce((a, b) => a + b, 0);
  console.log(
    `full store: ${fullSummary.samples.gold.toLocaleString('en-GB')} + ${fullSummary.samples.silver.toLocaleString('en-GB')} spot samples in IndexedDB, ` +
      `${Object.keys(fullSummary.chars).length} local-storage keys holding ${(storeChars / 1e6).toFixed(2)} M characters`,
  );
  // One run of each first, so all start from a warm disk cache.
  await runApp(emptyHome, emptyStoreCards);
  await runApp(fullHome, fullStoreCards);
  await runBare();
  const empty: Run[] = [];
  const full: Run[] = [];
  const bare: Run[] = [];
  // The application's window grows to fit its page after the first frame,
  // and a larger view holds larger buffers: these bare windows are each the
  // size that run's window had when its memory was read.
  const bareAsEmpty: Run[] = [];
  const bareAsFull: Run[] = [];
  for (let i = 0; i < rounds; i++) {
    empty.push(await runApp(emptyHome, emptyStoreCards));
    full.push(await runApp(fullHome, fullStoreCards));
    bare.push(await runBare());
    bareAsEmpty.push(await runBare(empty[i].view));
    bareAsFull.push(await runBare(full[i].view));
  }
  const layouts = {
    empty: { parts: await firstLayoutByPart(work, emptyHome), byFonts: await firstLayoutByFonts(work, emptyHome) },
    full: { parts: await firstLayoutByPart(work, fullHome), byFonts: await firstLayoutByFonts(work, fullHome) },
  };
  const reads = await timePageReads(work, fullHome, server);
  console.log(startupReport(rounds, { empty, full, bare, bareAsEmpty, bareAsFull }, layouts, reads));
}, 900_000);
