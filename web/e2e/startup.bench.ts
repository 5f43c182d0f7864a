// Benchmark: time from process start to the first painted frame of the page,
// and the resident memory of the whole process tree, for the application
// against a bare GTK 4 + WebKitGTK window (native/bench) measured in the same
// run. Prints figures; asserts nothing about time.
import { spawn } from 'node:child_process';
import { existsSync, mkdtempSync, readdirSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { afterAll, beforeAll, it } from 'vitest';
import { appEnv, repoRoot, startPrivateBus, testBinary } from './harness/app';
import { appNetworkEnv, startFixtureServer, type FixtureServer } from './harness/fixture-server';
import { feedFixture } from './fixtures/feeds';

const rounds = 7;
const bareBinary = join(repoRoot, 'build/test-tree/bench/bare-webview');

interface Run {
  firstFrameMs: number;
  peakRssKb: number;
}

// Runs in the application's page once it has loaded: the first contentful
// paint is the root's first frame (the body holds nothing else).
const pageScript = `
  const until = async (ok, ms) => {
    const end = performance.now() + ms;
    while (!ok()) {
      if (performance.now() > end) return false;
      await new Promise((r) => setTimeout(r, 5));
    }
    return true;
  };
  await until(() => (document.getElementById('root')?.childElementCount ?? 0) > 0, 30000);
  let paint;
  await until(() => (paint = performance.getEntriesByType('paint').find((e) => e.name === 'first-contentful-paint')) !== undefined, 5000);
  const firstFrame = paint ? performance.timeOrigin + paint.startTime : Date.now();
  await new Promise((r) => setTimeout(r, 1500));
  return { firstFrame, fcp: paint !== undefined };
`;

/** Resident memory (kB) of a process and all its descendants. */
function treeRssKb(root: number): number {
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
  let total = 0;
  const todo = [root];
  while (todo.length) {
    const pid = todo.pop()!;
    try {
      const m = /VmRSS:\s+(\d+)/.exec(readFileSync(`/proc/${pid}/status`, 'utf8'));
      if (m) total += Number(m[1]);
    } catch {
      // gone meanwhile
    }
    todo.push(...(children.get(pid) ?? []));
  }
  return total;
}

/** Starts a program, samples its tree's memory until it exits, and returns the first-frame time it reported. */
async function measure(cmd: string, env: NodeJS.ProcessEnv, readFirstFrame: (stdout: string) => number | undefined): Promise<Run> {
  const start = Date.now();
  const child = spawn(cmd, [], { env, stdio: ['ignore', 'pipe', 'pipe'] });
  let stdout = '';
  let stderr = '';
  child.stdout.on('data', (d: Buffer) => (stdout += d.toString()));
  child.stderr.on('data', (d: Buffer) => (stderr += d.toString()));
  let peak = 0;
  const sampler = setInterval(() => {
    if (child.pid) peak = Math.max(peak, treeRssKb(child.pid));
  }, 100);
  const code = await new Promise<number | null>((resolve) => {
    const timer = setTimeout(() => child.kill('SIGKILL'), 90_000);
    child.on('exit', (c) => {
      clearTimeout(timer);
      resolve(c);
    });
  });
  clearInterval(sampler);
  const firstFrame = readFirstFrame(stdout);
  if (firstFrame === undefined) throw new Error(`${cmd} reported no first frame (exit ${code})\n${stderr}`);
  return { firstFrameMs: firstFrame - start, peakRssKb: peak };
}

let server: FixtureServer;
let bus: Awaited<ReturnType<typeof startPrivateBus>>;
// One home per program for all its runs: after the warm-up run both start
// with warm caches, as they do on a user's machine.
let work: string;

beforeAll(async () => {
  server = await startFixtureServer(feedFixture().routes);
  bus = await startPrivateBus([]);
  work = mkdtempSync(join(tmpdir(), 'merovale-bench-'));
});

afterAll(async () => {
  await bus?.stop();
  await server?.close();
  // WebKit's helper processes may still be writing their caches for a moment.
  if (work) rmSync(work, { recursive: true, force: true, maxRetries: 10, retryDelay: 200 });
});

async function runApp(): Promise<Run> {
  const dir = mkdtempSync(join(work, 'run-'));
  try {
    const script = join(dir, 'script.js');
    const result = join(dir, 'result.json');
    writeFileSync(script, pageScript);
    const env = appEnv(join(work, 'app-home'), {
      DBUS_SESSION_BUS_ADDRESS: bus.address,
      MEROVALE_TEST_PAGE_SCRIPT: script,
      MEROVALE_TEST_PAGE_RESULT: result,
      ...appNetworkEnv(server),
    });
    return await measure(testBinary, env, () => {
      if (!existsSync(result)) return undefined;
      const out = JSON.parse(readFileSync(result, 'utf8')) as { firstFrame?: number };
      return out.firstFrame;
    });
  } finally {
    rmSync(dir, { recursive: true, force: true });
  }
}

async function runBare(): Promise<Run> {
  const env = appEnv(join(work, 'bare-home'), { DBUS_SESSION_BUS_ADDRESS: bus.address });
  return measure(bareBinary, env, (stdout) => {
    const line = stdout.split('\n').find((l) => l.startsWith('{'));
    return line ? (JSON.parse(line) as { firstFrame: number }).firstFrame : undefined;
  });
}

const median = (xs: number[]) => {
  const s = [...xs].sort((a, b) => a - b);
  return s.length % 2 ? s[(s.length - 1) / 2] : (s[s.length / 2 - 1] + s[s.length / 2]) / 2;
};
const mb = (kb: number) => `${(kb / 1024).toFixed(0)} MB`;

it('start-up to the first frame, and memory, against a bare window', async () => {
  if (!existsSync(bareBinary)) throw new Error(`${bareBinary} is missing: make build-test builds it`);
  // One run of each first, so both start from a warm disk cache.
  await runApp();
  await runBare();
  const app: Run[] = [];
  const bare: Run[] = [];
  for (let i = 0; i < rounds; i++) {
    app.push(await runApp());
    bare.push(await runBare());
  }
  const appFrame = median(app.map((r) => r.firstFrameMs));
  const bareFrame = median(bare.map((r) => r.firstFrameMs));
  const appRss = median(app.map((r) => r.peakRssKb));
  const bareRss = median(bare.map((r) => r.peakRssKb));
  console.log(
    [
      `start-up to first frame, median of ${rounds}:`,
      `  merovale-app  ${appFrame.toFixed(0)} ms   (runs: ${app.map((r) => r.firstFrameMs.toFixed(0)).join(', ')})`,
      `  bare window   ${bareFrame.toFixed(0)} ms   (runs: ${bare.map((r) => r.firstFrameMs.toFixed(0)).join(', ')})`,
      `  ratio         ${(appFrame / bareFrame).toFixed(2)}   (aim: at most 1.25)`,
      `resident memory of the process tree, median of the peaks:`,
      `  merovale-app  ${mb(appRss)}`,
      `  bare window   ${mb(bareRss)}`,
      `  ratio         ${(appRss / bareRss).toFixed(2)}`,
    ].join('\n'),
  );
});
