// The lived-in dashboard at the narrowest and the default width, in both
// themes: the holdings and Dealers cards with their add forms, and the whole
// window as the X display shows it (GTK's frame and window buttons included),
// with the title strip's menu open. Taken once on the plain display and once
// more with a compositor running, started before the application.
import { execFile, spawn, type ChildProcess } from 'node:child_process';
import { existsSync, mkdirSync } from 'node:fs';
import { join } from 'node:path';
import { promisify } from 'node:util';
import { describe, expect, it } from 'vitest';
import type { AppHandle } from './harness/app';
import { shoot, shotDir, showTheme } from './harness/shots';
import { startLivedIn } from './fixtures/lived-in-store';
import { windowSettled } from './fixtures/window-settled';

const run = promisify(execFile);

// A press of the mouse's first button at a point of the X display.
const clickScript = String.raw`
import ctypes, sys
x, y = int(sys.argv[1]), int(sys.argv[2])
x11, xtst = ctypes.CDLL('libX11.so.6'), ctypes.CDLL('libXtst.so.6')
x11.XOpenDisplay.restype = ctypes.c_void_p
x11.XOpenDisplay.argtypes = [ctypes.c_char_p]
x11.XFlush.argtypes = [ctypes.c_void_p]
xtst.XTestFakeMotionEvent.argtypes = [ctypes.c_void_p, ctypes.c_int, ctypes.c_int, ctypes.c_int, ctypes.c_ulong]
xtst.XTestFakeButtonEvent.argtypes = [ctypes.c_void_p, ctypes.c_uint, ctypes.c_int, ctypes.c_ulong]
dpy = x11.XOpenDisplay(None)
if not dpy: sys.exit('no X display')
xtst.XTestFakeMotionEvent(dpy, -1, x, y, 0)
xtst.XTestFakeButtonEvent(dpy, 1, 1, 0)
xtst.XTestFakeButtonEvent(dpy, 1, 0, 0)
x11.XFlush(dpy)
`;

const click = (x: number, y: number) => run('python3', ['-c', clickScript, String(x), String(y)]);

/** The window as the display shows it, with `margin` pixels of the desktop around it. */
async function shootDisplay(app: AppHandle, name: string, margin = 12): Promise<void> {
  const r = await app.windowRect();
  const x = Math.max(0, r.x - margin);
  const y = Math.max(0, r.y - margin);
  await run('import', [
    '-window',
    'root',
    '-crop',
    `${r.width + 2 * margin}x${r.height + 2 * margin}+${x}+${y}`,
    '+repage',
    join(shotDir, `${name}.png`),
  ]);
}

/** Sets the view `width` wide, a screen's height tall. */
async function showAt(app: AppHandle, width: number, theme: string): Promise<void> {
  await showTheme(app, theme);
  const frame = await app.exec(() => window.outerWidth - window.innerWidth);
  // 100 asks for the narrowest view the window allows.
  await app.setWindowRect({ width: (width === 300 ? 100 : width) + frame, height: 1000 });
  await app.waitFor(`return window.innerWidth === ${width}`);
}

async function cardAtTop(app: AppHandle, css: string): Promise<void> {
  await app.exec((c: string) => document.querySelector(c)!.scrollIntoView({ block: 'start' }), css);
}

async function takeAll(prefix: string, composited: boolean): Promise<void> {
  const lived = await startLivedIn();
  const { app } = lived;
  try {
    // The shots are named for the display they were taken on.
    expect(await app.exec(() => window.__merovaleCompositing)).toBe(composited);
    await windowSettled(app);
    // The gold ledger's tab shows the type menu in the add form.
    await app.exec(() => [...document.querySelectorAll<HTMLButtonElement>('.ledger-tab')][1].click());
    for (const theme of ['dark', 'light']) {
      for (const width of [440, 300]) {
        await showAt(app, width, theme);
        await cardAtTop(app, '.card-holdings');
        await shoot(app, `${prefix}holdings-${width}-${theme}`);
        await cardAtTop(app, '.card-dealers');
        await shoot(app, `${prefix}dealers-${width}-${theme}`);
      }
      // The whole window at the default width, then with the menu open.
      await app.setWindowRect({ height: 700 });
      await showAt(app, 440, theme);
      await app.exec(() => window.scrollTo(0, 0));
      await shoot(app, `${prefix}top-440-${theme}`);
      await shootDisplay(app, `${prefix}window-${theme}`);
      const r = await app.windowRect();
      // The menu button stands left of the three window buttons at the top right.
      await click(r.x + r.width - 114, r.y + 20);
      await new Promise((done) => setTimeout(done, 1000));
      await shootDisplay(app, `${prefix}window-menu-${theme}`, 40);
      await click(r.x + 40, r.y + 300);
      await new Promise((done) => setTimeout(done, 500));
    }
  } finally {
    await lived.stop();
  }
}

describe.skipIf(shotDir === '')('the lived-in dashboard at 300 and 440 px', () => {
  it('without a compositor', async () => {
    mkdirSync(shotDir, { recursive: true });
    await takeAll('widths-plain-', false);
  }, 300_000);

  it.skipIf(!existsSync('/usr/bin/xcompmgr'))(
    'with a compositor',
    async () => {
      const compositor: ChildProcess = spawn('xcompmgr', ['-n'], { stdio: 'ignore' });
      try {
        await new Promise((done) => setTimeout(done, 1000));
        await takeAll('widths-composited-', true);
      } finally {
        compositor.kill();
      }
    },
    300_000,
  );
});
