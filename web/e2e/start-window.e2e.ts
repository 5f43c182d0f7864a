// The window as the user first sees it, from screenshots of the X display
// taken every few milliseconds through the start of the real application on a
// fresh store: never changing its height once it is there, and, with a
// compositor (when xcompmgr is here), never on screen black or empty: before
// the page's first frame it shows the page's background colour.
import { type ChildProcess, spawn } from 'node:child_process';
import { existsSync, mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { describe, expect, it } from 'vitest';
import { appEnv, startPrivateBus, testBinary } from './harness/app';
import { compositorRunning, type StartShot, watchStart } from './harness/x11-start';

interface StartSeen {
  /** Shots in which the window was on screen. */
  shown: number;
  /** When the window was on screen but black: nothing drawn (where it is clear, the root window shows, which is black here). */
  emptyAt: number[];
  /** Every height the window had on screen, in order of first sight. */
  heights: number[];
}

function seen(shots: StartShot[]): StartSeen {
  const shown = shots.filter((s) => s.viewable);
  return {
    shown: shown.length,
    emptyAt: shown.filter((s) => (s.black ?? 0) > 0.5).map((s) => s.t),
    heights: [...new Set(shown.map((s) => s.height ?? 0))],
  };
}

/** The application started as the desktop starts it (no WebDriver, whose session shows the window itself), on a fresh store. */
async function watchedStart(): Promise<StartSeen> {
  const home = mkdtempSync(join(tmpdir(), 'merovale-start-'));
  const log: string[] = [];
  const bus = await startPrivateBus(log);
  const shots = watchStart('Orvanta UK', process.env);
  const app = spawn(testBinary, [], { env: appEnv(home, { DBUS_SESSION_BUS_ADDRESS: bus.address }), stdio: 'ignore' });
  try {
    return seen(await shots);
  } finally {
    if (app.exitCode === null && app.signalCode === null) {
      const gone = new Promise((done) => app.once('exit', done));
      app.kill('SIGTERM');
      await gone;
    }
    await bus.stop();
    rmSync(home, { recursive: true, force: true });
  }
}

describe('the window at the start', () => {
  // Without a compositor GTK's own first frame still comes up black for a moment (the title strip's
  // buttons on black) before the page's colour is drawn: only the height is held to here.
  it('without a compositor, keeps its first height', async () => {
    const start = await watchedStart();
    expect(start.shown).toBeGreaterThan(0);
    expect(start.heights).toEqual([start.heights[0]]);
  }, 120_000);

  it.skipIf(!existsSync('/usr/bin/xcompmgr'))(
    'with a compositor, is never on screen black or empty and keeps its first height',
    async () => {
      const compositor: ChildProcess = spawn('xcompmgr', ['-n'], { stdio: 'ignore' });
      try {
        await compositorRunning(process.env);
        const start = await watchedStart();
        expect(start.shown).toBeGreaterThan(0);
        expect(start).toEqual({ shown: start.shown, emptyAt: [], heights: [start.heights[0]] });
      } finally {
        compositor.kill();
      }
    },
    120_000,
  );
});
