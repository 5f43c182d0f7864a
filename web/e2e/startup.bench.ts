// Benchmark: start-up of the application with an empty store and with the
// full store of a long-time user, against a bare GTK 4 + WebKitGTK window
// (native/bench) measured in the same run: time from process start to the
// first painted frame, time until every card shows its data, and memory as
// proportional set size per process (UI, web, network) and resident total.
// With the full store it also times, on their own in the page, the reads the
// page makes before its first frame. Prints figures; asserts nothing.
import { spawn } from 'node:child_process';
import { cpSync, existsSync, mkdtempSync, readdirSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { afterAll, beforeAll, it } from 'vitest';
import { appEnv, repoRoot, startPrivateBus, testBinary } from './harness/app';
import {
  appNetworkEnv,
  startFixtureServer,
  type FixtureServer,
  type RecordedRequest,
  type Reply,
  type Route,
} from './harness/fixture-server';
import { pageModulesScript } from './harness/page-modules';
import { feedFixture } from './fixtures/feeds';
import { financeFixture, financeHost } from './fixtures/finance';
import { marketInstruments, marketsFixture } from './fixtures/markets';
import { fullStoreSize, writeFullStore, type StoreSummary } from './fixtures/full-store';
import { runWithPageScript } from './fixtures/page-script-run';

const rounds = 7;
const bareBinary = join(repoRoot, 'build/test-tree/bench/bare-webview');
// Memory is read this long after the moment a run is measured to (every card
// showing its data; the bare window's first frame), once the start's bursts are over.
const settleMs = 1500;

type ProcessKind = 'ui' | 'web' | 'network' | 'other';
const kinds: ProcessKind[] = ['ui', 'web', 'network', 'other'];

interface Memory {
  pssKb: Record<ProcessKind, number>;
  /** Private pages of the tree's processes: what no other process shares, whatever else runs. */
  ussKb: number;
  rssKb: number;
}

interface Run {
  firstFrameMs: number;
  /** Every card showing its data (the application only). */
  dataShownMs?: number;
  /** When each card first showed its data, from process start. */
  cards?: Record<string, number>;
  /** The page's steps before its first frame, from process start. */
  steps?: Record<string, number>;
  memory: Memory;
  peakRssKb: number;
}

/** A card shows its data once `count` elements (default 1) match `selector`, each with `within` when given. */
interface CardReady {
  card: string;
  selector: string;
  count?: number;
  within?: string;
  /** Text none of the matches may have. */
  notText?: string;
}

const emptyStoreCards: CardReady[] = [
  { card: 'gold', selector: '.card-gold .price' },
  { card: 'silver', selector: '.card-silver .price' },
  { card: 'holdings', selector: '.card-holdings .pin-input' },
  { card: 'dealers', selector: '.card-dealers .dealer-list' },
  { card: 'missionCreep', selector: '.card-missioncreep' },
  { card: 'globalMarkets', selector: '.card-globalmarkets .overlay-svg polyline' },
  { card: 'status', selector: '.status-bar .updated' },
];

const fullStoreCards: CardReady[] = [
  { card: 'gold', selector: '.card-gold .price' },
  { card: 'gold chart', selector: '.card-gold .chart-svg .candle' },
  { card: 'gold sparkline', selector: '.card-gold .longterm-svg' },
  { card: 'silver', selector: '.card-silver .price' },
  { card: 'silver chart', selector: '.card-silver .chart-svg .candle' },
  { card: 'silver sparkline', selector: '.card-silver .longterm-svg' },
  { card: 'holdings', selector: '.card-holdings .pin-input' },
  { card: 'dealers', selector: '.card-dealers .dealer-item', count: fullStoreSize.dealerRows, within: '.dealer-price', notText: '—' },
  { card: 'missionCreep', selector: '.card-missioncreep .mc-item', count: fullStoreSize.trackers, within: '.mc-item-price' },
  { card: 'globalMarkets', selector: '.card-globalmarkets .overlay-svg polyline' },
  { card: 'status', selector: '.status-bar .updated' },
];

// Runs in the application's page once it has loaded: waits until every card
// shows its data, takes the first contentful paint (the root's first frame:
// the body holds nothing else), waits for memory to settle and reports.
const pageScript = (cards: CardReady[]) => `
  const cards = ${JSON.stringify(cards)};
  const shown = {};
  const now = () => performance.timeOrigin + performance.now();
  const ready = (c) => {
    const found = [...document.querySelectorAll(c.selector)];
    if (found.length < (c.count ?? 1)) return false;
    return found.every((el) => {
      const part = c.within ? el.querySelector(c.within) : el;
      return part !== null && (c.notText === undefined || part.textContent !== c.notText);
    });
  };
  const look = () => {
    for (const c of cards) if (shown[c.card] === undefined && ready(c)) shown[c.card] = now();
    return cards.every((c) => shown[c.card] !== undefined);
  };
  const end = performance.now() + 60000;
  await new Promise((resolve) => {
    const observer = new MutationObserver(() => { if (look()) { observer.disconnect(); resolve(); } });
    observer.observe(document, { subtree: true, childList: true, characterData: true, attributes: true });
    const poll = () => {
      if (look() || performance.now() > end) { observer.disconnect(); resolve(); return; }
      setTimeout(poll, 20);
    };
    poll();
  });
  const missing = cards.filter((c) => shown[c.card] === undefined).map((c) => c.card);
  if (missing.length) throw new Error('cards without data: ' + missing.join(', '));
  let paint;
  const until = performance.now() + 5000;
  while (!(paint = performance.getEntriesByType('paint').find((e) => e.name === 'first-contentful-paint')) && performance.now() < until)
    await new Promise((r) => setTimeout(r, 5));
  const firstFrame = paint ? performance.timeOrigin + paint.startTime : undefined;
  const nav = performance.getEntriesByType('navigation')[0];
  const read = performance.getEntriesByName('merovale-store-read')[0];
  const steps = {
    script: performance.timeOrigin + nav.domContentLoadedEventEnd,
    read: read ? performance.timeOrigin + read.startTime : undefined,
  };
  await new Promise((r) => setTimeout(r, ${settleMs}));
  return { firstFrame, dataShown: Math.max(...Object.values(shown)), cards: shown, steps };
`;

/** The process tree under `root`: pid with its kind. */
function processTree(root: number): { pid: number; kind: ProcessKind }[] {
  const children = new Map<number, number[]>();
  for (const name of readdirSync('/proc')) {
    if (!/^\d+$/.test(name)) continue;
    try {
      const stat = readFileSync(`/proc/${name}/stat`, 'utf8');
      const ppid = Number(stat.slice(stat.lastIndexOf(')') + 2).split(' ')[1]);
      const list = children.get(ppid) ?? [];
      list.push(Number(name));
      children.set(ppid, list);
    } catch {
      // gone meanwhile
    }
  }
  const tree: { pid: number; kind: ProcessKind }[] = [];
  const todo = [root];
  while (todo.length) {
    const pid = todo.pop()!;
    let comm: string;
    try {
      comm = readFileSync(`/proc/${pid}/comm`, 'utf8').trim();
    } catch {
      continue;
    }
    const kind: ProcessKind =
      pid === root ? 'ui' : comm.startsWith('WebKitWebProc') ? 'web' : comm.startsWith('WebKitNetwork') ? 'network' : 'other';
    tree.push({ pid, kind });
    todo.push(...(children.get(pid) ?? []));
  }
  return tree;
}

function field(text: string, name: string): number {
  const m = new RegExp(`^${name}:\\s+(\\d+)`, 'm').exec(text);
  return m ? Number(m[1]) : 0;
}

/** Proportional set size per kind of process and resident total of the tree, in kB. */
function treeMemory(root: number): Memory {
  const pssKb: Record<ProcessKind, number> = { ui: 0, web: 0, network: 0, other: 0 };
  let rssKb = 0;
  let ussKb = 0;
  for (const { pid, kind } of processTree(root)) {
    try {
      const rollup = readFileSync(`/proc/${pid}/smaps_rollup`, 'utf8');
      pssKb[kind] += field(rollup, 'Pss');
      rssKb += field(rollup, 'Rss');
      ussKb += field(rollup, 'Private_Clean') + field(rollup, 'Private_Dirty');
    } catch {
      // gone meanwhile
    }
  }
  return { pssKb, ussKb, rssKb };
}

/** Resident memory (kB) of the tree, cheap enough to sample while a run goes on. */
function treeRssKb(root: number): number {
  let total = 0;
  for (const { pid } of processTree(root)) {
    try {
      total += field(readFileSync(`/proc/${pid}/status`, 'utf8'), 'VmRSS');
    } catch {
      // gone meanwhile
    }
  }
  return total;
}

const treePssKb = (m: Memory) => kinds.reduce((n, k) => n + m.pssKb[k], 0);

/**
 * Starts a program and samples its tree's resident memory until `measured`
 * says its run is done; then reads the tree's memory once, ends the program
 * with SIGTERM and returns what `measured` gave.
 */
async function measure(
  cmd: string,
  args: string[],
  env: NodeJS.ProcessEnv,
  measured: (
    stdout: string,
  ) => { firstFrame: number; dataShown?: number; cards?: Record<string, number>; steps?: Record<string, number> } | undefined,
  readAfterMs = 0,
): Promise<Run> {
  const start = Date.now();
  const fromStart = (times: Record<string, number>) => Object.fromEntries(Object.entries(times).map(([k, v]) => [k, v - start]));
  const child = spawn(cmd, args, { env, stdio: ['ignore', 'pipe', 'pipe'] });
  let stdout = '';
  let stderr = '';
  child.stdout.on('data', (d: Buffer) => (stdout += d.toString()));
  child.stderr.on('data', (d: Buffer) => (stderr += d.toString()));
  let peak = 0;
  const exited = new Promise<number | null>((resolve) => child.on('exit', (c) => resolve(c)));
  let gone = false;
  void exited.then(() => (gone = true));
  const killer = setTimeout(() => child.kill('SIGKILL'), 120_000);
  try {
    let result: ReturnType<typeof measured>;
    while (!(result = measured(stdout))) {
      if (gone) throw new Error(`${cmd} ended before its run was measured\n${stderr}`);
      if (child.pid) peak = Math.max(peak, treeRssKb(child.pid));
      await new Promise((r) => setTimeout(r, 100));
    }
    if (readAfterMs > 0) await new Promise((r) => setTimeout(r, readAfterMs));
    const memory = treeMemory(child.pid!);
    peak = Math.max(peak, memory.rssKb);
    if (!result.firstFrame) throw new Error(`${cmd} reported no first frame\n${stderr}`);
    return {
      firstFrameMs: result.firstFrame - start,
      dataShownMs: result.dataShown === undefined ? undefined : result.dataShown - start,
      cards: result.cards && fromStart(result.cards),
      steps: result.steps && fromStart(result.steps),
      memory,
      peakRssKb: peak,
    };
  } finally {
    child.kill('SIGTERM');
    await exited;
    clearTimeout(killer);
  }
}

/**
 * The feeds, the trackers' chart service and Global Markets' series. Both
 * fixtures play the chart service, each knowing its own symbols, so one
 * route asks whichever knows the symbol.
 */
function outsideServices(): Route[] {
  const finance = financeFixture().routes;
  const markets = marketsFixture().routes;
  const chartPath = /^\/v8\/finance\/chart\/[^/]+$/;
  const chartOf = (routes: Route[]) => routes.find((r) => r.host === financeHost && String(r.path) === String(chartPath))!.reply;
  const marketsChart = chartOf(markets);
  const financeChart = chartOf(finance);
  const marketSymbols = new Set(marketInstruments.map((i) => i.symbol));
  const chart = (req: RecordedRequest): Reply | Promise<Reply> => {
    const reply = marketSymbols.has(decodeURIComponent(req.path.slice('/v8/finance/chart/'.length))) ? marketsChart : financeChart;
    return typeof reply === 'function' ? reply(req) : reply;
  };
  return [
    { host: financeHost, method: 'GET', path: chartPath, reply: chart },
    ...markets.filter((r) => r.host !== financeHost),
    ...finance,
    ...feedFixture().routes,
  ];
}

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
  await runWithPageScript(emptyHome, 'return true;', appNetworkEnv(server));
  // Written while every feed fails, so the page records nothing over the store.
  const failing = await startFixtureServer([]);
  try {
    fullSummary = await writeFullStore(fullHome, appNetworkEnv(failing));
  } finally {
    await failing.close();
  }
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
      const out = JSON.parse(readFileSync(result, 'utf8')) as {
        firstFrame: number;
        dataShown: number;
        cards: Record<string, number>;
        steps: Record<string, number>;
        error?: string;
      };
      if (out.error) throw new Error(`the page script failed: ${out.error}`);
      return out;
    });
  } finally {
    rmSync(dir, { recursive: true, force: true, maxRetries: 10, retryDelay: 200 });
  }
}

async function runBare(): Promise<Run> {
  const env = appEnv(join(work, 'bare-home'), { DBUS_SESSION_BUS_ADDRESS: bus.address });
  return measure(
    bareBinary,
    ['--stay'],
    env,
    (stdout) => {
      const line = stdout.split('\n').find((l) => l.startsWith('{'));
      return line ? (JSON.parse(line) as { firstFrame: number }) : undefined;
    },
    settleMs,
  );
}

interface PageReads {
  navigation: [string, number][];
  reads: [string, number][];
}

/**
 * In a page holding the full store: the page's own start-up reads, each timed
 * on its own (median of 5), and the navigation's steps to the first frame.
 */
async function timePageReads(): Promise<PageReads> {
  const modules = await pageModulesScript([
    'holdings/ledgers',
    'holdings/weekly-history',
    'holdings/pin',
    'dealers/dealer-rows',
    'mission-creep/tracker-store',
    'history/long-term',
    'history/spot-archive',
    'metals/session-open',
    'app/display-settings',
    'feeds/feed-settings',
    'feeds/currencies',
  ]);
  const body = `
    const nav = performance.getEntriesByType('navigation')[0];
    let paint;
    const until = performance.now() + 20000;
    while (!(paint = performance.getEntriesByType('paint').find((e) => e.name === 'first-contentful-paint')) && performance.now() < until)
      await new Promise((r) => setTimeout(r, 5));
    const read = performance.getEntriesByName('merovale-store-read')[0];
    const navigation = [
      ['document fetched', nav.responseEnd],
      ['page script run (DOMContentLoaded)', nav.domContentLoadedEventEnd],
      ['keys and newest spot samples read', read ? read.startTime : -1],
      ['first contentful paint', paint ? paint.startTime : -1],
    ];
    ${modules.replace(/\nreturn true;$/, '')}
    const m = window.__pageModules;
    const median = (xs) => xs.sort((a, b) => a - b)[Math.floor(xs.length / 2)];
    const reads = [];
    // \`work\` may hand back what to finish untimed before the next round.
    const time = async (name, work) => {
      const runs = [];
      for (let i = 0; i < 5; i++) {
        const t = performance.now();
        const rest = await work();
        runs.push(performance.now() - t);
        if (typeof rest === 'function') await rest();
      }
      reads.push([name, median(runs)]);
    };
    await time('newest spot samples (IndexedDB, both)', async () => {
      const a = m.createSpotArchive();
      await a.preloadRecent();
      if (!a.partial()) throw new Error('the newest samples were not read apart');
      return async () => {
        await a.preload();
        a.close();
      };
    });
    await time('whole spot archives (IndexedDB, both)', async () => {
      const a = m.createSpotArchive();
      await a.preload();
      if (a.load('gold').length !== ${fullStoreSize.samplesPerArchive}) throw new Error('archive not full: ' + a.load('gold').length);
      a.close();
    });
    await time('ledgers (3 x ${fullStoreSize.itemsPerLedger})', () => m.loadLedgers());
    await time('dealer rows', () => m.loadDealerRows());
    await time('trackers and their cache', () => { m.loadTrackers(); m.loadTrackerCache(); });
    await time('long-term and OHLC caches', () => {
      const s = m.loadFeedSettings();
      m.cachedLongTermHistory('goldLt', s.goldLt);
      m.cachedLongTermHistory('silverLt', s.silverLt);
      m.cachedOhlc('goldLt');
      m.cachedOhlc('silverLt');
    });
    await time('settings, weekly bars, PIN, day opens', () => {
      m.loadDisplaySettings(); m.loadCurrencySettings(); m.loadMetricHistory(); m.loadPinHash(); m.loadSessionOpens();
    });
    return { navigation, reads };
  `;
  const home = join(work, 'reads-home');
  cpSync(fullHome, home, { recursive: true });
  return (await runWithPageScript<PageReads>(home, body, appNetworkEnv(server))).result;
}

const median = (xs: number[]) => {
  const s = [...xs].sort((a, b) => a - b);
  return s.length % 2 ? s[(s.length - 1) / 2] : (s[s.length / 2 - 1] + s[s.length / 2]) / 2;
};
const mb = (kb: number) => `${(kb / 1024).toFixed(0)} MB`;
const ms = (x: number) => `${x.toFixed(0)} ms`;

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
  for (let i = 0; i < rounds; i++) {
    empty.push(await runApp(emptyHome, emptyStoreCards));
    full.push(await runApp(fullHome, fullStoreCards));
    bare.push(await runBare());
  }
  const sets = { 'empty store': empty, 'full store': full, 'bare window': bare };
  const frame = (runs: Run[]) => median(runs.map((r) => r.firstFrameMs));
  const shown = (runs: Run[]) => median(runs.map((r) => r.dataShownMs ?? NaN));
  const pss = (runs: Run[], k?: ProcessKind) => median(runs.map((r) => (k ? r.memory.pssKb[k] : treePssKb(r.memory))));
  const rss = (runs: Run[]) => median(runs.map((r) => r.memory.rssKb));
  const uss = (runs: Run[]) => median(runs.map((r) => r.memory.ussKb));
  const peak = (runs: Run[]) => median(runs.map((r) => r.peakRssKb));
  const lines: string[] = [`start-up, median of ${rounds} runs each, interleaved:`];
  lines.push('  time to the first frame:');
  for (const [name, runs] of Object.entries(sets))
    lines.push(`    ${name.padEnd(12)} ${ms(frame(runs)).padStart(8)}   (runs: ${runs.map((r) => r.firstFrameMs.toFixed(0)).join(', ')})`);
  lines.push(`    ratio empty / bare   ${(frame(empty) / frame(bare)).toFixed(2)}   (aim: at most 1.25)`);
  lines.push(`    ratio full / bare    ${(frame(full) / frame(bare)).toFixed(2)}   (aim: at most 1.35)`);
  lines.push('  time until every card shows its data (first refresh answered):');
  for (const [name, runs] of [
    ['empty store', empty],
    ['full store', full],
  ] as const)
    lines.push(
      `    ${name.padEnd(12)} ${ms(shown(runs)).padStart(8)}   (runs: ${runs.map((r) => (r.dataShownMs ?? NaN).toFixed(0)).join(', ')})`,
    );
  lines.push(`    ratio full / empty   ${(shown(full) / shown(empty)).toFixed(2)}   (aim: at most 1.5)`);
  for (const [name, runs] of [
    ['empty store', empty],
    ['full store', full],
  ] as const) {
    const cardNames = Object.keys(runs[0].cards ?? {});
    lines.push(
      `    ${name} by card: ${cardNames.map((c) => `${c} ${median(runs.map((r) => r.cards?.[c] ?? NaN)).toFixed(0)}`).join(', ')}`,
    );
  }
  lines.push('  the page before its first frame, from process start:');
  for (const [name, runs] of [
    ['empty store', empty],
    ['full store', full],
  ] as const)
    lines.push(
      `    ${name.padEnd(12)} page script run ${ms(median(runs.map((r) => r.steps?.script ?? NaN)))}, ` +
        `keys and newest spot samples read ${ms(median(runs.map((r) => r.steps?.read ?? NaN)))}, first frame ${ms(frame(runs))}`,
    );
  lines.push(`  memory ${settleMs} ms after the run's end point, proportional set size (PSS):`);
  lines.push(
    `    ${''.padEnd(12)} ${'UI'.padStart(7)} ${'web'.padStart(7)} ${'network'.padStart(8)} ${'other'.padStart(6)} ${'tree'.padStart(7)}   resident total (peak)`,
  );
  for (const [name, runs] of Object.entries(sets))
    lines.push(
      `    ${name.padEnd(12)} ${mb(pss(runs, 'ui')).padStart(7)} ${mb(pss(runs, 'web')).padStart(7)} ${mb(pss(runs, 'network')).padStart(8)} ${mb(pss(runs, 'other')).padStart(6)} ${mb(pss(runs)).padStart(7)}   ${mb(rss(runs))} (${mb(peak(runs))})`,
    );
  lines.push(`    PSS ratio empty / bare   ${(pss(empty) / pss(bare)).toFixed(2)}   (aim: at most 1.15)`);
  lines.push(`    PSS ratio full / bare    ${(pss(full) / pss(bare)).toFixed(2)}   (aim: at most 1.3)`);
  lines.push(`    resident ratio empty / bare ${(rss(empty) / rss(bare)).toFixed(2)}, full / bare ${(rss(full) / rss(bare)).toFixed(2)}`);
  lines.push(
    `    private memory of the tree (shared with no other process): ` +
      Object.entries(sets)
        .map(([name, runs]) => `${name} ${mb(uss(runs))}`)
        .join(', ') +
      `; ratio empty / bare ${(uss(empty) / uss(bare)).toFixed(2)}, full / bare ${(uss(full) / uss(bare)).toFixed(2)}`,
  );
  const reads = await timePageReads();
  lines.push('  the page with the full store, its steps from the navigation start:');
  for (const [name, t] of reads.navigation) lines.push(`    ${name.padEnd(36)} ${ms(t).padStart(8)}`);
  lines.push('  its start-up reads, each on its own (median of 5):');
  for (const [name, t] of reads.reads) lines.push(`    ${name.padEnd(36)} ${`${t.toFixed(1)} ms`.padStart(9)}`);
  console.log(lines.join('\n'));
}, 900_000);
