// Benchmark: the application left alone after its start, with the full store
// of a long-time user and every panel shown, with no alarm and with a dealer
// alarm flashing (on the favourite's row and on the gold card's chip),
// against a bare GTK 4 + WebKitGTK window (native/bench) measured in the same
// run, idle and with one text of its page switching colours as the alarm
// does: CPU time of the whole process tree (UI, web and network processes) as
// a share of one core, and its threads' wake-ups per second. A diagnostic
// run apart from the measured ones counts what wakes the page itself: its
// timers, animation frames, DOM changes and running animations.
// The machine may be shared: the runs are interleaved and medians printed.
// Prints figures; asserts nothing.
import { spawn } from 'node:child_process';
import { cpSync, existsSync, mkdtempSync, readdirSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { loadavg, tmpdir } from 'node:os';
import { join } from 'node:path';
import { afterAll, beforeAll, it } from 'vitest';
import { appEnv, repoRoot, startPrivateBus, testBinary } from './harness/app';
import { appNetworkEnv, startFixtureServer, type FixtureServer } from './harness/fixture-server';
import { processTree } from './harness/process-memory';
import { fullStoreSize, writeFullStore } from './fixtures/full-store';
import { livedInFixtures } from './fixtures/lived-in-store';
import { runWithPageScript } from './fixtures/page-script-run';
import { dealerRowsStorageKey } from '../src/domain/dealer-rows';

const rounds = 3;
// After every card shows its data: the start's second Global Markets run
// and the window's fit are over by then.
const settleMs = 8_000;
const windowMs = 20_000;
const bareBinary = join(repoRoot, 'build/test-tree/bench/bare-webview');

interface ThreadSample {
  /** The process's kind and the thread's name. */
  name: string;
  cpuNs: number;
  switches: number;
}

interface TreeSample {
  /** By pid/tid. */
  threads: Map<string, ThreadSample>;
  at: number;
}

function sampleTree(root: number): TreeSample {
  const threads = new Map<string, ThreadSample>();
  for (const { pid, kind } of processTree(root)) {
    let tids: string[];
    try {
      tids = readdirSync(`/proc/${pid}/task`);
    } catch {
      continue;
    }
    for (const tid of tids) {
      try {
        const cpuNs = Number(readFileSync(`/proc/${pid}/task/${tid}/schedstat`, 'utf8').split(' ')[0]);
        const comm = readFileSync(`/proc/${pid}/task/${tid}/comm`, 'utf8').trim();
        const status = readFileSync(`/proc/${pid}/task/${tid}/status`, 'utf8');
        // A voluntary switch is a thread going to sleep, so each is one
        // wake-up; the others are preemptions, which count the machine's load.
        const switches = Number(/^voluntary_ctxt_switches:\s+(\d+)/m.exec(status)?.[1] ?? 0);
        threads.set(`${pid}/${tid}`, { name: `${kind === 'ui' ? 'UI' : kind} ${comm}`, cpuNs, switches });
      } catch {
        // the thread ended meanwhile
      }
    }
  }
  return { threads, at: performance.now() };
}

interface Idle {
  /** CPU time of the tree as a share of one core, in per cent. */
  cpuPct: number;
  wakeupsPerS: number;
  /** Wake-ups per second by process kind and thread name. */
  byThread: Record<string, number>;
}

/** The tree's CPU and wake-ups between two samples; a thread started between them counts from zero. */
function idleBetween(a: TreeSample, b: TreeSample): Idle {
  let cpuNs = 0;
  let switches = 0;
  const s = (b.at - a.at) / 1000;
  const byThread: Record<string, number> = {};
  for (const [key, end] of b.threads) {
    const start = a.threads.get(key) ?? { cpuNs: 0, switches: 0 };
    cpuNs += end.cpuNs - start.cpuNs;
    switches += end.switches - start.switches;
    byThread[end.name] = (byThread[end.name] ?? 0) + (end.switches - start.switches) / s;
  }
  return { cpuPct: (cpuNs / 1e9 / s) * 100, wakeupsPerS: switches / s, byThread };
}

const sleep = (ms: number) => new Promise((r) => setTimeout(r, ms));

/**
 * Starts a program, waits until `ready` says its page is up, lets it settle,
 * then measures its tree over the window; ends it with SIGTERM.
 */
async function idleRun(cmd: string, args: string[], env: NodeJS.ProcessEnv, ready: (stdout: string) => boolean): Promise<Idle> {
  const child = spawn(cmd, args, { env, stdio: ['ignore', 'pipe', 'pipe'] });
  let stdout = '';
  let stderr = '';
  child.stdout.on('data', (d: Buffer) => (stdout += d.toString()));
  child.stderr.on('data', (d: Buffer) => (stderr += d.toString()));
  let gone = false;
  const exited = new Promise<void>((resolve) => child.on('exit', () => resolve()));
  void exited.then(() => (gone = true));
  const killer = setTimeout(() => child.kill('SIGKILL'), 180_000);
  try {
    const end = Date.now() + 90_000;
    while (!ready(stdout)) {
      if (gone) throw new Error(`${cmd} ended before its page was up\n${stderr}`);
      if (Date.now() > end) throw new Error(`${cmd}: its page was not up within 90 s\n${stderr}`);
      await sleep(100);
    }
    await sleep(settleMs);
    const a = sampleTree(child.pid!);
    await sleep(windowMs);
    const b = sampleTree(child.pid!);
    if (gone) throw new Error(`${cmd} ended while it was measured\n${stderr}`);
    return idleBetween(a, b);
  } finally {
    child.kill('SIGTERM');
    await exited;
    clearTimeout(killer);
  }
}

// Every card showing its data, as the full store has it.
const readyCards = [
  '.card-gold .chart-svg .candle',
  '.card-gold .longterm-svg',
  '.card-silver .chart-svg .candle',
  '.card-silver .longterm-svg',
  '.card-holdings .pin-input',
  '.card-globalmarkets .overlay-svg polyline',
  '.status-bar .updated',
];

/** Page-script lines that wait until every card shows its data, and `flashing` elements flash. */
const untilReady = (flashing: number) => `
  const ready = () =>
    ${JSON.stringify(readyCards)}.every((s) => document.querySelector(s) !== null) &&
    document.querySelectorAll('.card-dealers .dealer-item').length === ${fullStoreSize.dealerRows} &&
    document.querySelectorAll('.card-missioncreep .mc-item-price').length === ${fullStoreSize.trackers} &&
    document.querySelectorAll('.dealer-alert').length === ${flashing};
  const end = performance.now() + 60000;
  while (!ready()) {
    if (performance.now() > end) throw new Error('the cards did not all show their data');
    await new Promise((r) => setTimeout(r, 100));
  }
`;

// The diagnostic run's prelude: counts each timer's, animation frame's and
// idle callback's runs by kind, delay and where it was set (the first frame
// of the page's own script on the stack), and the DOM changes by element.
const wakePrelude = `(() => {
  const counts = new Map();
  let on = false;
  const bump = (key) => { if (on) counts.set(key, (counts.get(key) ?? 0) + 1); };
  const site = () => {
    const frames = (new Error().stack ?? '').split('\\n').slice(2);
    const own = frames.find((f) => f.includes('merovale://')) ?? frames[0] ?? '?';
    return own.replace(/^.*merovale:\\/\\/app\\//, '');
  };
  for (const name of ['setTimeout', 'setInterval', 'requestAnimationFrame', 'requestIdleCallback']) {
    const original = window[name];
    if (typeof original !== 'function') continue;
    window[name] = function (callback, delay, ...rest) {
      if (typeof callback !== 'function') return original.call(this, callback, delay, ...rest);
      const key = name + (name.startsWith('set') ? ' ' + (delay ?? 0) + ' ms' : '') + ' from ' + site();
      return original.call(this, function (...args) { bump(key); return callback.apply(this, args); }, delay, ...rest);
    };
  }
  const originalPost = MessagePort.prototype.postMessage;
  MessagePort.prototype.postMessage = function (...args) { bump('MessagePort.postMessage from ' + site()); return originalPost.apply(this, args); };
  const describe = (node) => {
    const el = node.nodeType === 1 ? node : node.parentElement;
    if (!el) return '?';
    const card = el.closest('[class*="card-"]');
    const cardName = card ? /card-[a-z]+/.exec(card.className)?.[0] : '';
    return (cardName ? cardName + ' ' : '') + el.tagName.toLowerCase() + (typeof el.className === 'string' && el.className ? '.' + el.className.split(' ').join('.') : '');
  };
  new MutationObserver((records) => {
    for (const r of records) bump('DOM ' + r.type + (r.attributeName ? ' ' + r.attributeName : '') + ' on ' + describe(r.target));
  }).observe(document, { subtree: true, childList: true, attributes: true, characterData: true });
  window.__wakes = {
    start() { counts.clear(); on = true; },
    stop() {
      on = false;
      const animations = document.getAnimations().filter((a) => a.playState === 'running').map((a) => (a.animationName ?? a.id ?? 'script') + ' on ' + describe(a.effect?.target ?? document.body));
      return { counts: [...counts].sort((a, b) => b[1] - a[1]), animations };
    },
  };
})();`;

interface Wakes {
  counts: [string, number][];
  animations: string[];
}

let server: FixtureServer;
let bus: Awaited<ReturnType<typeof startPrivateBus>>;
let work: string;
let quietHome: string;
let alarmHome: string;

beforeAll(async () => {
  server = await startFixtureServer(livedInFixtures().routes);
  bus = await startPrivateBus([]);
  work = mkdtempSync(join(tmpdir(), 'merovale-idle-bench-'));
  quietHome = join(work, 'quiet-home');
  alarmHome = join(work, 'alarm-home');
  // Written while every feed fails, so the page records nothing over the store.
  const failing = await startFixtureServer([]);
  try {
    await writeFullStore(quietHome, appNetworkEnv(failing));
    cpSync(quietHome, alarmHome, { recursive: true });
    // The favourite gold row (the first) at or below a new target: it flashes
    // on its row and on the gold card's chip.
    const setAlarm = `
      const key = ${JSON.stringify(dealerRowsStorageKey)};
      const rows = JSON.parse(localStorage.getItem(key));
      rows[0].alertGbp = rows[0].price.gbp + 20;
      rows[0].alertDismissed = false;
      localStorage.setItem(key, JSON.stringify(rows));
      return rows[0].fav && rows[0].metal === 'gold';
    `;
    const { result } = await runWithPageScript<boolean>(alarmHome, setAlarm, appNetworkEnv(failing));
    if (!result) throw new Error('the full store has no favourite gold row first');
  } finally {
    await failing.close();
  }
}, 300_000);

afterAll(async () => {
  await bus?.stop();
  await server?.close();
  if (work) rmSync(work, { recursive: true, force: true, maxRetries: 10, retryDelay: 200 });
});

/** Runs `use` with a fresh copy of `pristineHome` in a folder of its own, removed afterwards. */
async function inCopy<T>(pristineHome: string, use: (dir: string, home: string) => Promise<T>): Promise<T> {
  const dir = mkdtempSync(join(work, 'run-'));
  try {
    const home = join(dir, 'home');
    cpSync(pristineHome, home, { recursive: true });
    return await use(dir, home);
  } finally {
    rmSync(dir, { recursive: true, force: true, maxRetries: 10, retryDelay: 200 });
  }
}

/** The application in a fresh copy of `pristineHome`, left alone once every card shows its data. */
function runApp(pristineHome: string, flashing: number): Promise<Idle> {
  return inCopy(pristineHome, (dir, home) => {
    const script = join(dir, 'script.js');
    const result = join(dir, 'result.json');
    writeFileSync(script, `${untilReady(flashing)} return true;`);
    const env = appEnv(home, {
      DBUS_SESSION_BUS_ADDRESS: bus.address,
      MEROVALE_TEST_PAGE_SCRIPT: script,
      MEROVALE_TEST_PAGE_RESULT: result,
      MEROVALE_TEST_PAGE_STAY: '1',
      ...appNetworkEnv(server),
    });
    return idleRun(testBinary, [], env, () => {
      if (!existsSync(result)) return false;
      const out = JSON.parse(readFileSync(result, 'utf8')) as { error?: string };
      if (out.error) throw new Error(`the page script failed: ${out.error}`);
      return true;
    });
  });
}

/**
 * The bare window, its view the size of the application's fitted window;
 * with `flash`, its page switching one text's colours every 0.3 s as the
 * alarm does.
 */
function runBare(flash = false): Promise<Idle> {
  const env = appEnv(join(work, 'bare-home'), { DBUS_SESSION_BUS_ADDRESS: bus.address });
  const args = ['--stay', '--view', '440x900', ...(flash ? ['--flash'] : [])];
  return idleRun(bareBinary, args, env, (stdout) => stdout.includes('{'));
}

/** A diagnostic run: what wakes the page over the window, with the counting prelude. */
function pageWakes(pristineHome: string, flashing: number): Promise<Wakes> {
  return inCopy(pristineHome, async (dir, home) => {
    const prelude = join(dir, 'prelude.js');
    writeFileSync(prelude, wakePrelude);
    const body = `${untilReady(flashing)}
      await new Promise((r) => setTimeout(r, ${settleMs}));
      window.__wakes.start();
      await new Promise((r) => setTimeout(r, ${windowMs}));
      return window.__wakes.stop();`;
    const env = { ...appNetworkEnv(server), MEROVALE_TEST_PAGE_PRELUDE: prelude };
    return (await runWithPageScript<Wakes>(home, body, env, 180_000)).result;
  });
}

const median = (xs: number[]) => {
  const s = [...xs].sort((a, b) => a - b);
  return s.length % 2 ? s[(s.length - 1) / 2] : (s[s.length / 2 - 1] + s[s.length / 2]) / 2;
};

it('idle CPU with and without an alarm flashing, against a bare window', async () => {
  if (!existsSync(bareBinary)) throw new Error(`${bareBinary} is missing: make build-test builds it`);
  const load = loadavg();
  const sets: Record<'bare window' | 'bare, flashing' | 'no alarm' | 'alarm flashing', Idle[]> = {
    'bare window': [],
    'bare, flashing': [],
    'no alarm': [],
    'alarm flashing': [],
  };
  for (let i = 0; i < rounds; i++) {
    sets['bare window'].push(await runBare());
    sets['bare, flashing'].push(await runBare(true));
    sets['no alarm'].push(await runApp(quietHome, 0));
    sets['alarm flashing'].push(await runApp(alarmHome, 2));
  }
  const cpu = (runs: Idle[]) => median(runs.map((r) => r.cpuPct));
  const wakes = (runs: Idle[]) => median(runs.map((r) => r.wakeupsPerS));
  const bare = sets['bare window'];
  const lines = [
    `idle, every card showing its data, ${settleMs / 1000} s settled, then ${windowMs / 1000} s measured; median of ${rounds} runs each, interleaved`,
    `  (the machine may be shared: read ratios, not figures; load average ${load.map((l) => l.toFixed(1)).join(', ')} at the start, ${loadavg()
      .map((l) => l.toFixed(1))
      .join(', ')} at the end)`,
    `  ${''.padEnd(16)}${'CPU, % of a core'.padStart(18)}${'wake-ups/s'.padStart(12)}   runs (CPU %)`,
  ];
  for (const [name, runs] of Object.entries(sets))
    lines.push(
      `  ${name.padEnd(16)}${cpu(runs).toFixed(2).padStart(18)}${wakes(runs).toFixed(1).padStart(12)}   ${runs.map((r) => r.cpuPct.toFixed(2)).join(', ')}`,
    );
  lines.push(`  CPU ratio no alarm / bare        ${(cpu(sets['no alarm']) / cpu(bare)).toFixed(2)}   (aim: at most 2)`);
  lines.push(`  CPU ratio alarm flashing / bare  ${(cpu(sets['alarm flashing']) / cpu(bare)).toFixed(2)}   (aim: at most 4)`);
  // What WebKit costs for any picture that changes every 0.3 s: it keeps its
  // display link ticking for about 20 frames after each change.
  lines.push(
    `  CPU ratio alarm flashing / bare window flashing one text the same way  ${(cpu(sets['alarm flashing']) / cpu(sets['bare, flashing'])).toFixed(2)}`,
  );
  lines.push(
    `  wake-ups ratio: no alarm / bare ${(wakes(sets['no alarm']) / wakes(bare)).toFixed(2)}, alarm flashing / bare ${(wakes(sets['alarm flashing']) / wakes(bare)).toFixed(2)}`,
  );
  lines.push('  wake-ups/s by thread (median over the runs; the busiest):');
  for (const [name, runs] of Object.entries(sets)) {
    const names = [...new Set(runs.flatMap((r) => Object.keys(r.byThread)))];
    const rates = names
      .map((n) => [n, median(runs.map((r) => r.byThread[n] ?? 0))] as const)
      .filter(([, r]) => r >= 0.1)
      .sort((x, y) => y[1] - x[1])
      .slice(0, 8);
    lines.push(`    ${name}: ${rates.map(([n, r]) => `${n} ${r.toFixed(1)}`).join(', ')}`);
  }
  for (const [name, home, flashing] of [
    ['no alarm', quietHome, 0],
    ['alarm flashing', alarmHome, 2],
  ] as const) {
    const seen = await pageWakes(home, flashing);
    lines.push(`  what woke the page over ${windowMs / 1000} s, ${name} (diagnostic run; runs of each):`);
    for (const [what, n] of seen.counts.slice(0, 12)) lines.push(`    ${String(n).padStart(6)}  ${what}`);
    if (seen.counts.length === 0) lines.push('    nothing');
    lines.push(`    animations running at the end: ${seen.animations.length ? seen.animations.join('; ') : 'none'}`);
  }
  console.log(lines.join('\n'));
}, 900_000);
