// A quit signal at any moment of the start (a logout or `systemctl --user
// stop` while the application is still coming up) quits it cleanly: status
// 0, and the records stored before are there at the next start. The moments
// are told by what the process shows of itself in /proc: its signal mask set
// (the program's first step), its context thread, a time after that, its web
// process, and the records guard's "cannot start" message.

import { type ChildProcess, spawn } from 'node:child_process';
import { existsSync, mkdtempSync, readdirSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { appEnv, startPrivateBus, testBinary } from './harness/app';
import { runWithPageScript } from './fixtures/page-script-run';

const signals = ['SIGTERM', 'SIGINT', 'SIGHUP'] as const;
const stamp = 'kept-' + String(Date.now());

function readOr(path: string): string {
  try {
    return readFileSync(path, 'utf8');
  } catch {
    return '';
  }
}

// SIGHUP, SIGINT and SIGTERM blocked in the process's main thread.
const quitSignalsBlocked = (pid: number) => {
  const m = /^SigBlk:\s*([0-9a-f]+)$/m.exec(readOr(`/proc/${pid}/status`));
  return m !== null && (BigInt('0x' + m[1]) & 0x4003n) === 0x4003n;
};

const hasThread = (pid: number, name: string) => {
  try {
    return readdirSync(`/proc/${pid}/task`).some((t) => readOr(`/proc/${pid}/task/${t}/comm`).trim() === name);
  } catch {
    return false;
  }
};

const hasWebProcess = (root: number) => {
  const parent = new Map<number, number>();
  const names = new Map<number, string>();
  for (const e of readdirSync('/proc')) {
    if (!/^\d+$/.test(e)) continue;
    const stat = readOr(`/proc/${e}/stat`);
    const close = stat.lastIndexOf(')');
    if (close < 0) continue;
    parent.set(Number(e), Number(stat.slice(close + 2).split(' ')[1]));
    names.set(Number(e), stat.slice(stat.indexOf('(') + 1, close));
  }
  for (const [pid, name] of names) {
    if (!name.startsWith('WebKitWebProc')) continue;
    for (let p = parent.get(pid); p !== undefined && p > 1; p = parent.get(p)) if (p === root) return true;
  }
  return false;
};

// Polls `cond` as often as the event loop allows (a context thread lives for
// milliseconds), until it holds or the process has ended.
async function whenSeen(child: ChildProcess, what: string, cond: () => boolean, timeoutMs = 60_000): Promise<void> {
  const end = Date.now() + timeoutMs;
  while (!cond()) {
    if (child.exitCode !== null || child.signalCode !== null) throw new Error(`the application ended before ${what}`);
    if (Date.now() > end) throw new Error(`timed out waiting for ${what}`);
    await new Promise((r) => setImmediate(r));
  }
}

interface Moment {
  name: string;
  reached: (child: ChildProcess, pid: number, said: () => string) => Promise<void>;
  /** Done once the signal is sent. */
  after?: () => void;
  env?: Record<string, string>;
}

const afterMask = (ms: number): Moment => ({
  name: `${ms} ms after the mask`,
  reached: async (child, pid) => {
    await whenSeen(child, 'the signal mask', () => quitSignalsBlocked(pid));
    await new Promise((r) => setTimeout(r, ms));
  },
});

const moments: Moment[] = [
  { name: 'its first step (the mask set)', reached: (child, pid) => whenSeen(child, 'the signal mask', () => quitSignalsBlocked(pid)) },
  // The test build holds the context thread until the file exists.
  (() => {
    const release = join(mkdtempSync(join(tmpdir(), 'merovale-hold-')), 'go');
    return {
      name: 'the context thread',
      env: { MEROVALE_TEST_CONTEXT_HOLD: release },
      reached: (child: ChildProcess, pid: number) => whenSeen(child, 'the context thread', () => hasThread(pid, 'app-context')),
      after: () => writeFileSync(release, ''),
    };
  })(),
  afterMask(150),
  afterMask(400),
  afterMask(900),
  { name: 'its web process up', reached: (child, pid) => whenSeen(child, 'a web process', () => hasWebProcess(pid)) },
];

describe('a quit signal early in the start', () => {
  const home = mkdtempSync(join(tmpdir(), 'merovale-early-quit-'));
  const log: string[] = [];
  let bus: Awaited<ReturnType<typeof startPrivateBus>>;

  // Starts the application, sends `signal` once `moment` is reached, and
  // gives its exit.
  async function quitAt(signal: NodeJS.Signals, moment: Moment, env: Record<string, string> = {}) {
    let said = '';
    if (moment.env) for (const f of Object.values(moment.env)) rmSync(f, { force: true });
    const child = spawn(testBinary, [], {
      env: appEnv(home, { DBUS_SESSION_BUS_ADDRESS: bus.address, ...moment.env, ...env }),
      stdio: ['ignore', 'ignore', 'pipe'],
    });
    child.stderr?.on('data', (d: Buffer) => (said += d.toString()));
    const exit = new Promise<{ code: number | null; signal: NodeJS.Signals | null }>((resolve) =>
      child.on('exit', (code, sig) => resolve({ code, signal: sig })),
    );
    const pid = child.pid!;
    try {
      await moment.reached(child, pid, () => said);
      child.kill(signal);
      moment.after?.();
    } catch (e) {
      child.kill('SIGKILL');
      await exit;
      throw new Error(`${String(e)}\n${said}`, { cause: e });
    }
    const deadline = setTimeout(() => child.kill('SIGKILL'), 60_000);
    const ended = await exit;
    clearTimeout(deadline);
    return { ...ended, said };
  }

  beforeAll(async () => {
    const seeded = await runWithPageScript<boolean>(home, `localStorage.setItem('merovale-e2e-early-v1', '"${stamp}"'); return true;`);
    expect(seeded.result).toBe(true);
    bus = await startPrivateBus(log);
  });

  afterAll(async () => {
    await bus?.stop();
  });

  it.each(signals)(
    '%s at each moment of the start ends it with status 0',
    async (signal) => {
      for (const moment of moments) {
        const r = await quitAt(signal, moment);
        expect({ moment: moment.name, code: r.code, signal: r.signal }, r.said).toEqual({ moment: moment.name, code: 0, signal: null });
      }
    },
    300_000,
  );

  it.each(signals)('%s while the "cannot start" message is up ends it with status 0', async (signal) => {
    // A data folder that cannot exist (its parent is a file): the records guard refuses the start.
    const blocked = join(home, 'not-a-folder');
    if (!existsSync(blocked)) writeFileSync(blocked, '');
    const r = await quitAt(
      signal,
      {
        name: 'the message',
        reached: async (child, _pid, said) => whenSeen(child, 'the "cannot start" message', () => said().includes('cannot start')),
      },
      { XDG_DATA_HOME: join(blocked, 'data') },
    );
    expect({ code: r.code, signal: r.signal }, r.said).toEqual({ code: 0, signal: null });
  });

  it('keeps the records stored before', async () => {
    const next = await runWithPageScript<string | null>(home, `return localStorage.getItem('merovale-e2e-early-v1');`);
    expect(next.result).toBe(`"${stamp}"`);
  });
});
