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
import { spawn } from 'node:child_process';
import { cpSync, existsSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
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
import {
  processKinds,
  treeMappingPssKb,
  treeMemory,
  treeRssKb,
  treeTotal,
  type ProcessKind,
  type TreeMemory,
} from './harness/process-memory';
import { feedFixture } from './fixtures/feeds';
import { financeFixture, financeHost } from './fixtures/finance';
import { marketInstruments, marketsFixture } from './fixtures/markets';
import { fullStoreSize, writeFullStore, type StoreSummary } from './fixtures/full-store';
import { pageUntil, runWithPageScript } from './fixtures/page-script-run';

const rounds = 7;
const bareBinary = join(repoRoot, 'build/test-tree/bench/bare-webview');
// Memory is read this long after the moment a run is measured to (every card
// showing its data; the bare window's first frame), once the start's bursts are over.
const settleMs = 1500;

/** The start's steps, in their order, with the names printed for them. */
const stepNames = {
  navigation: 'navigation start',
  document: 'document fetched',
  bundle: 'bundle fetched and compiled',
  script: 'page script run',
  read: 'store read',
  render: 'first render',
  paint: 'first paint',
} as const;
type Step = keyof typeof stepNames;

/** What a run's page reports (epoch milliseconds); the bare window's page has no bundle, store or render. */
interface PageReport {
  steps: Partial<Record<Step, number>>;
  /** The first render's parts (the page's measures, summed over its passes), in ms. */
  split?: Record<string, number>;
  dataShown?: number;
  cards?: Record<string, number>;
  /** The web view's size when the memory is read. */
  view?: ViewSize;
}

interface ViewSize {
  width: number;
  height: number;
}

interface Run {
  firstFrameMs: number;
  /** Every card showing its data (the application only). */
  dataShownMs?: number;
  /** When each card first showed its data, from process start. */
  cards?: Record<string, number>;
  /** The page's steps up to its first frame, from process start. */
  steps: Partial<Record<Step, number>>;
  split?: Record<string, number>;
  memory: TreeMemory;
  /** PSS by process kind and mapping, read at the same moment as `memory`. */
  mappings: Record<ProcessKind, Record<string, number>>;
  peakRssKb: number;
  view?: ViewSize;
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
// the body holds nothing else) and the marks the page set on its way there,
// waits for memory to settle and reports.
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
  const at = (entry) => (entry ? performance.timeOrigin + entry.startTime : undefined);
  const mark = (name) => at(performance.getEntriesByName(name, 'mark')[0]);
  const nav = performance.getEntriesByType('navigation')[0];
  const steps = {
    navigation: performance.timeOrigin,
    document: nav ? performance.timeOrigin + nav.responseEnd : undefined,
    bundle: mark('merovale-script-start'),
    script: mark('merovale-script-run'),
    read: mark('merovale-store-read'),
    render: mark('merovale-first-render'),
    paint: at(paint),
  };
  // The first render's parts: the root's start before the dashboard's body,
  // React's render and commit of each pass, the panels' layout effects and
  // the layouts forced before the first frame.
  const split = { passes: performance.getEntriesByName('merovale-first-render', 'mark')[0]?.detail?.passes ?? 0 };
  for (const m of performance.getEntriesByType('measure')) {
    if (!m.name.startsWith('merovale-')) continue;
    const part = m.name.slice('merovale-'.length);
    split[part] = (split[part] ?? 0) + m.duration;
  }
  await new Promise((r) => setTimeout(r, ${settleMs}));
  const view = { width: innerWidth, height: innerHeight };
  return { steps, split, dataShown: Math.max(...Object.values(shown)), cards: shown, view };
`;

/**
 * Starts a program and samples its tree's resident memory until `measured`
 * says its run is done; then reads the tree's memory once, ends the program
 * with SIGTERM and returns what `measured` gave.
 */
async function measure(
  cmd: string,
  args: string[],
  env: NodeJS.ProcessEnv,
  measured: (stdout: string) => PageReport | undefined,
  readAfterMs = 0,
): Promise<Run> {
  const start = Date.now();
  const fromStart = <K extends string>(times: Partial<Record<K, number>>) =>
    Object.fromEntries(Object.entries<number | undefined>(times).map(([k, v]) => [k, v === undefined ? undefined : v - start])) as Partial<
      Record<K, number>
    >;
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
    let result: PageReport | undefined;
    while (!(result = measured(stdout))) {
      if (gone) throw new Error(`${cmd} ended before its run was measured\n${stderr}`);
      if (child.pid) peak = Math.max(peak, treeRssKb(child.pid));
      await new Promise((r) => setTimeout(r, 100));
    }
    if (readAfterMs > 0) await new Promise((r) => setTimeout(r, readAfterMs));
    const memory = treeMemory(child.pid!);
    const mappings = treeMappingPssKb(child.pid!);
    peak = Math.max(peak, memory.rssKb);
    if (!result.steps.paint) throw new Error(`${cmd} reported no first frame\n${stderr}`);
    return {
      firstFrameMs: result.steps.paint - start,
      dataShownMs: result.dataShown === undefined ? undefined : result.dataShown - start,
      cards: result.cards && (fromStart(result.cards) as Record<string, number>),
      steps: fromStart(result.steps),
      split: result.split,
      memory,
      mappings,
      peakRssKb: peak,
      view: result.view,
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

/**
 * One start that lasts until its first frame is painted, every outside
 * request held unanswered: the home is then as an ordinary start leaves it,
 * with what the page keeps of its start (its first frame's panel count among
 * it) and nothing recorded from a reply.
 */
async function firstStart(home: string): Promise<void> {
  await runUnanswered(
    home,
    `${pageUntil} await until('the first frame', () => performance.getEntriesByType('paint').length > 0); return true;`,
  );
}

/**
 * A diagnostic run: `runUnanswered` in a fresh copy of `pristineHome`, with
 * `prelude` (when given) run as the page's document starts.
 */
async function runUnansweredCopy<T>(pristineHome: string, body: string, prelude?: string): Promise<T> {
  const dir = mkdtempSync(join(work, 'diagnostic-'));
  try {
    const home = join(dir, 'home');
    cpSync(pristineHome, home, { recursive: true });
    if (prelude === undefined) return await runUnanswered<T>(home, body);
    const file = join(dir, 'prelude.js');
    writeFileSync(file, prelude);
    return await runUnanswered<T>(home, body, { MEROVALE_TEST_PAGE_PRELUDE: file });
  } finally {
    rmSync(dir, { recursive: true, force: true, maxRetries: 10, retryDelay: 200 });
  }
}

/** A page-script run of the application in `home` with every outside request held unanswered. */
async function runUnanswered<T>(home: string, body: string, env: Record<string, string> = {}): Promise<T> {
  const silent = await startFixtureServer([{ path: /./, reply: { never: true } }]);
  try {
    return (await runWithPageScript<T>(home, body, { ...appNetworkEnv(silent), ...env })).result;
  } finally {
    await silent.close();
  }
}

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

/** In a page holding the full store: the page's own start-up reads, each timed on its own (median of 5). */
async function timePageReads(): Promise<[string, number][]> {
  const modules = await pageModulesScript([
    'holdings/ledger-store',
    'holdings/weekly-history',
    'holdings/pin',
    'domain/dealer-rows',
    'mission-creep/tracker-store',
    'domain/long-term',
    'domain/ohlc-24h',
    'domain/spot-archive',
    'metals/session-open',
    'app/display-settings',
    'domain/feed-settings',
    'domain/currencies',
  ]);
  const body = `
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
    await time('ledgers (3 x ${fullStoreSize.itemsPerLedger})', () => m.readLedgers());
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
    return reads;
  `;
  const home = join(work, 'reads-home');
  cpSync(fullHome, home, { recursive: true });
  return (await runWithPageScript<[string, number][]>(home, body, appNetworkEnv(server))).result;
}

// Run as the page's document starts (the test build's prelude seam), in
// diagnostic runs apart from the measured ones: the first read of the geometry
// of a part of the dashboard (its one forced layout before the first frame) is
// preceded by laying the page out part by part, each child of the dashboard's
// container shown in turn, and the time of each layout kept. One-off costs
// (a font's first use, the stylesheet's first match) fall to the first part
// that needs them.
const layoutSplitPrelude = `(() => {
  const read = Element.prototype.getBoundingClientRect;
  let done = false;
  const name = (el) => {
    const cls = typeof el.className === 'string' ? el.className : '';
    const card = /\\bcard-([a-z]+)/.exec(cls);
    return card ? card[1] : cls.split(' ')[0] || el.tagName.toLowerCase();
  };
  Element.prototype.getBoundingClientRect = function () {
    const app = done ? null : this.closest('.app');
    if (app) {
      done = true;
      const parts = [...app.children];
      const shown = parts.map((p) => p.style.display);
      for (const p of parts) p.style.display = 'none';
      let t = performance.now();
      read.call(document.body);
      const split = [['page without its parts', performance.now() - t]];
      parts.forEach((p, i) => {
        p.style.display = shown[i];
        t = performance.now();
        read.call(document.body);
        split.push([name(p) + ' (' + p.querySelectorAll('*').length + ' nodes)', performance.now() - t]);
      });
      window.__merovaleLayoutSplit = split;
    }
    return read.call(this);
  };
})();`;

/** In diagnostic runs (median of 3): the page's first layout, part by part. */
async function firstLayoutByPart(pristineHome: string): Promise<[string, number][]> {
  const runs: [string, number][][] = [];
  const body = `${pageUntil} return await until('the first layout', () => window.__merovaleLayoutSplit);`;
  for (let i = 0; i < 3; i++) runs.push(await runUnansweredCopy<[string, number][]>(pristineHome, body, layoutSplitPrelude));
  return runs[0].map(([part], i) => [part, median(runs.map((r) => r[i]?.[1] ?? NaN))]);
}

// Run as the page's document starts, in diagnostic runs: every text in one
// font description (family, size, weight, style, figures), so the first
// layout makes and matches one font where the page's own stylesheet needs one
// per description.
const oneFontPrelude = `(() => {
  const style = document.createElement('style');
  style.textContent = '* { font: 400 12px sans-serif !important; font-variant-numeric: normal !important; }';
  (document.head ?? document.documentElement).appendChild(style);
})();`;

// Once the first frame is painted: the layouts forced before it, and how many
// font descriptions the text in the window uses (hidden text that holds room
// for a price among it: its lines are laid out too).
const fontsBody = `${pageUntil}
  await until('the first frame', () => performance.getEntriesByType('paint').length > 0);
  const layout = performance.getEntriesByName('merovale-forced-layout', 'measure').reduce((a, m) => a + m.duration, 0);
  const descriptions = new Set();
  const walker = document.createTreeWalker(document.body, NodeFilter.SHOW_TEXT);
  for (let n = walker.nextNode(); n; n = walker.nextNode()) {
    const el = n.parentElement;
    if (!el || !n.textContent.trim()) continue;
    const r = el.getBoundingClientRect();
    if (r.width === 0 || r.top >= innerHeight || r.bottom <= 0) continue;
    const cs = getComputedStyle(el);
    descriptions.add([cs.fontFamily, cs.fontSize, cs.fontWeight, cs.fontStyle, cs.fontVariantNumeric].join('|'));
  }
  return { layout, fonts: descriptions.size };`;

/**
 * In diagnostic runs (median of 3 each, alternating): the first layout as the
 * page is, with the number of font descriptions its first frame uses, and
 * with every text in one.
 */
async function firstLayoutByFonts(pristineHome: string): Promise<{ asIs: number; fonts: number; oneFont: number }> {
  const asIs: number[] = [];
  const oneFont: number[] = [];
  const fonts: number[] = [];
  for (let i = 0; i < 3; i++) {
    const page = await runUnansweredCopy<{ layout: number; fonts: number }>(pristineHome, fontsBody);
    asIs.push(page.layout);
    fonts.push(page.fonts);
    oneFont.push((await runUnansweredCopy<{ layout: number }>(pristineHome, fontsBody, oneFontPrelude)).layout);
  }
  return { asIs: median(asIs), fonts: median(fonts), oneFont: median(oneFont) };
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
  const sets = { 'empty store': empty, 'full store': full, 'bare window': bare };
  const frame = (runs: Run[]) => median(runs.map((r) => r.firstFrameMs));
  const shown = (runs: Run[]) => median(runs.map((r) => r.dataShownMs ?? NaN));
  const pss = (runs: Run[], k?: ProcessKind) => median(runs.map((r) => (k ? r.memory.pssKb[k] : treeTotal(r.memory.pssKb))));
  const own = (runs: Run[], k?: ProcessKind) => median(runs.map((r) => (k ? r.memory.privateKb[k] : treeTotal(r.memory.privateKb))));
  const rss = (runs: Run[]) => median(runs.map((r) => r.memory.rssKb));
  const peak = (runs: Run[]) => median(runs.map((r) => r.peakRssKb));
  const lines: string[] = [`start-up, median of ${rounds} runs each, interleaved (the machine may be shared: read ratios, not figures):`];
  lines.push('  time to the first frame:');
  for (const [name, runs] of Object.entries(sets))
    lines.push(`    ${name.padEnd(12)} ${ms(frame(runs)).padStart(8)}   (runs: ${runs.map((r) => r.firstFrameMs.toFixed(0)).join(', ')})`);
  lines.push(`    ratio empty / bare   ${(frame(empty) / frame(bare)).toFixed(2)}   (aim: at most 1.25)`);
  lines.push(`    ratio full / bare    ${(frame(full) / frame(bare)).toFixed(2)}   (aim: at most 1.35)`);
  // Each step's own time is the median over the runs of its distance from
  // the step before it that the run has.
  lines.push('  the steps to the first frame, from process start (in brackets: from the step before):');
  lines.push(
    `    ${''.padEnd(28)}${Object.keys(sets)
      .map((n) => n.padStart(16))
      .join('')}`,
  );
  const order = Object.keys(stepNames) as Step[];
  for (const step of order) {
    const cells = Object.values(sets).map((runs) => {
      const at = runs.map((r) => r.steps[step]).filter((t): t is number => t !== undefined);
      if (at.length === 0) return '—'.padStart(16);
      const since = runs.flatMap((r) => {
        const t = r.steps[step];
        const before = order
          .slice(0, order.indexOf(step))
          .map((s) => r.steps[s])
          .filter((x): x is number => x !== undefined)
          .pop();
        return t === undefined || before === undefined ? [] : [t - before];
      });
      const gap = since.length ? ` (+${median(since).toFixed(0)})` : '';
      return `${median(at).toFixed(0)}${gap}`.padStart(16);
    });
    lines.push(`    ${stepNames[step].padEnd(28)}${cells.join('')}`);
  }
  const navToPaint = (runs: Run[]) => median(runs.map((r) => (r.steps.paint ?? NaN) - (r.steps.navigation ?? NaN)));
  lines.push(
    `    ${'navigation to first paint'.padEnd(28)}${Object.values(sets)
      .map((runs) => ms(navToPaint(runs)).padStart(16))
      .join('')}`,
  );
  // The wait from the first render to its paint is WebKit's next frame, which
  // differs widely from run to run, so each run's is printed.
  for (const [name, runs] of [
    ['empty store', empty],
    ['full store', full],
  ] as const)
    lines.push(
      `    first render to first paint, ${name}, each run: ${runs.map((r) => ((r.steps.paint ?? NaN) - (r.steps.render ?? NaN)).toFixed(0)).join(', ')} ms`,
    );
  // What the first render step holds, summed over React's passes before the first frame.
  const splitParts = ['before-dashboard', 'render', 'commit', 'layout-effects', 'forced-layout'];
  lines.push('  the first render, its parts (median of the sums over its passes; the rest is scheduling and effects between):');
  for (const [name, runs] of [
    ['empty store', empty],
    ['full store', full],
  ] as const) {
    const part = (p: string) => median(runs.map((r) => r.split?.[p] ?? 0));
    const whole = median(runs.map((r) => (r.steps.render ?? NaN) - (r.steps.read ?? NaN)));
    lines.push(
      `    ${name.padEnd(12)} ${ms(whole).padStart(7)} in ${part('passes').toFixed(0)} passes: ` +
        splitParts.map((p) => `${p} ${part(p).toFixed(1)}`).join(', ') +
        `, other ${(whole - splitParts.reduce((a, p) => a + part(p), 0)).toFixed(1)}`,
    );
    const panels = [...new Set(runs.flatMap((r) => Object.keys(r.split ?? {}).filter((k) => k.startsWith('panel-'))))];
    if (panels.length)
      lines.push(`      of the render, by panel: ${panels.map((p) => `${p.slice('panel-'.length)} ${part(p).toFixed(1)}`).join(', ')}`);
  }
  for (const [name, home] of [
    ['empty store', emptyHome],
    ['full store', fullHome],
  ] as const) {
    const parts = await firstLayoutByPart(home);
    lines.push(
      `  ${name}: its first layout part by part (diagnostic runs; one-off costs such as a font's first use fall to the first part that needs it):`,
    );
    lines.push(`    ${parts.map(([part, t]) => `${part} ${t.toFixed(1)}`).join(', ')}`);
    const byFonts = await firstLayoutByFonts(home);
    lines.push(
      `    its first layout ${ms(byFonts.asIs)} with the ${byFonts.fonts} font descriptions (size, weight, style, figures) of the text in its first frame, ` +
        `${ms(byFonts.oneFont)} with every text in one (diagnostic runs)`,
    );
  }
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
  const table = (title: string, of: (runs: Run[], k?: ProcessKind) => number, extra?: (runs: Run[]) => string) => {
    lines.push(`  ${title}:`);
    lines.push(
      `    ${''.padEnd(12)}${[...processKinds, 'tree'].map((k) => (k === 'ui' ? 'UI' : k).padStart(9)).join('')}${extra ? '   resident total (peak)' : ''}`,
    );
    for (const [name, runs] of Object.entries(sets))
      lines.push(
        `    ${name.padEnd(12)}${[...processKinds.map((k) => of(runs, k)), of(runs)].map((kb) => mb(kb).padStart(9)).join('')}${extra ? `   ${extra(runs)}` : ''}`,
      );
  };
  table(
    `memory ${settleMs} ms after the run's end point, proportional set size (PSS)`,
    pss,
    (runs) => `${mb(rss(runs))} (${mb(peak(runs))})`,
  );
  lines.push(`    PSS ratio empty / bare   ${(pss(empty) / pss(bare)).toFixed(2)}   (aim: at most 1.15)`);
  lines.push(`    PSS ratio full / bare    ${(pss(full) / pss(bare)).toFixed(2)}   (aim: at most 1.3)`);
  lines.push(`    resident ratio empty / bare ${(rss(empty) / rss(bare)).toFixed(2)}, full / bare ${(rss(full) / rss(bare)).toFixed(2)}`);
  const sizes = (runs: Run[]) => [...new Set(runs.map((r) => (r.view ? `${r.view.width}x${r.view.height}` : '?')))].join(', ');
  lines.push(
    `    views when read: empty store ${sizes(empty)}, full store ${sizes(full)}, bare window ${sizes(bare)}; ` +
      `a bare window of each run's own view holds ${mb(pss(bareAsEmpty))} (${sizes(bareAsEmpty)}) and ${mb(pss(bareAsFull))} (${sizes(bareAsFull)})`,
  );
  lines.push(
    `    PSS ratio against the bare window of the same view: empty ${(pss(empty) / pss(bareAsEmpty)).toFixed(2)}, full ${(pss(full) / pss(bareAsFull)).toFixed(2)}`,
  );
  table('private memory at the same moment (pages no other process shares)', own);
  lines.push(`    private ratio empty / bare ${(own(empty) / own(bare)).toFixed(2)}, full / bare ${(own(full) / own(bare)).toFixed(2)}`);
  lines.push('  what the extra PSS is, by process and mapping (median of each mapping over the runs; the largest differences, in MB):');
  for (const [name, runs, base, baseName] of [
    ['empty store', empty, bare, 'bare window'],
    ['full store', full, empty, 'empty store'],
  ] as const) {
    for (const kind of ['web', 'ui', 'network'] as const) {
      const diff = (pss(runs, kind) - pss(base, kind)) / 1024;
      const names = [...new Set([...runs, ...base].flatMap((r) => Object.keys(r.mappings[kind])))];
      const of = (rs: readonly Run[], n: string) => median(rs.map((r) => r.mappings[kind][n] ?? 0));
      const parts = names
        .map((n) => [n, (of(runs, n) - of(base, n)) / 1024] as const)
        .filter(([, d]) => Math.abs(d) >= 0.3)
        .sort((a, b) => Math.abs(b[1]) - Math.abs(a[1]))
        .slice(0, 8);
      lines.push(
        `    ${`${name} over ${baseName}, ${kind === 'ui' ? 'UI' : kind}`.padEnd(38)} ${diff >= 0 ? '+' : ''}${diff.toFixed(1)}: ` +
          parts.map(([n, d]) => `${n} ${d >= 0 ? '+' : ''}${d.toFixed(1)}`).join(', '),
      );
    }
  }
  const reads = await timePageReads();
  lines.push('  the page with the full store, its start-up reads, each on its own (median of 5):');
  for (const [name, t] of reads) lines.push(`    ${name.padEnd(36)} ${`${t.toFixed(1)} ms`.padStart(9)}`);
  console.log(lines.join('\n'));
}, 900_000);
