// A middle-button paste into the restore box in the real application: the X
// primary selection set with xclip, the click made with xdotool. WebKitGTK
// fires the paste with no clipboard data and inserts the selection itself, so
// the box must take a text too long to draw out again before it is drawn.
import { spawn, execFile, type ChildProcess } from 'node:child_process';
import { mkdtempSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { promisify } from 'node:util';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import type { AppHandle } from './harness/app';
import { startDashboardWithFeeds, type DashboardApp } from './fixtures/dashboard-app';
import { pageInput } from './fixtures/page-input';

const run = promisify(execFile);
const xdotool = async (...args: string[]) => (await run('xdotool', args)).stdout.trim();

let dashboard: DashboardApp;
let app: AppHandle;
let selection: ChildProcess | null = null;

beforeAll(async () => {
  dashboard = await startDashboardWithFeeds();
  app = dashboard.app;
  await app.waitFor(() => document.querySelector('.card-holdings .import-link') !== null);
});

afterAll(async () => {
  selection?.kill();
  await dashboard?.stop();
});

/** Owns the X primary selection with this text until the test ends. */
async function setPrimarySelection(text: string) {
  const file = join(mkdtempSync(join(tmpdir(), 'merovale-primary-')), 'selection.txt');
  writeFileSync(file, text);
  selection = spawn('xclip', ['-quiet', '-selection', 'primary', '-i', file], { stdio: 'ignore' });
  // Owned once xclip -o reads it back.
  for (const deadline = Date.now() + 15_000; ;) {
    const { stdout } = await run('xclip', ['-selection', 'primary', '-o'], { maxBuffer: 64 * 1024 * 1024 }).catch(() => ({ stdout: '' }));
    if (stdout.length === text.length) return;
    if (Date.now() > deadline) throw new Error('xclip never owned the primary selection');
    await new Promise((r) => setTimeout(r, 100));
  }
}

/** Clicks the middle button on the centre of the element, in the application's shown window. */
async function middleClick(selector: string) {
  const window = (await xdotool('search', '--onlyvisible', '--name', '^Orvanta UK$')).split('\n')[0];
  // Where the page's view sits in the window: one pointer move, as the page saw it.
  await app.exec(() => {
    const w = window as unknown as { lastPointer?: [number, number] };
    document.addEventListener('pointermove', (e) => (w.lastPointer = [e.clientX, e.clientY]));
  });
  await xdotool('mousemove', '--window', window, '300', '300');
  const seen = (await app.waitFor(() => (window as unknown as { lastPointer?: [number, number] }).lastPointer ?? null)) as [number, number];
  const [x, y] = (await app.exec((sel: string) => {
    const el = document.querySelector(sel)!;
    el.scrollIntoView({ block: 'center' });
    const r = el.getBoundingClientRect();
    return [Math.round(r.left + r.width / 2), Math.round(r.top + r.height / 2)];
  }, selector)) as [number, number];
  await xdotool('mousemove', '--window', window, String(x + 300 - seen[0]), String(y + 300 - seen[1]), 'click', '2');
}

describe('a middle-button paste into the restore box', () => {
  const { clickText } = pageInput(() => app);

  // A megabyte: WebKitGTK takes seconds to read a selection that size before the page hears of it.
  it('holds 1 MB of "[" without drawing it, reads it off the page thread and says it is not JSON', async () => {
    await clickText('.card-holdings .import-link', 'Restore from backup…');
    await app.exec(() => {
      const w = window as unknown as { pasteSeen?: { types: string[]; text: string } };
      document.querySelector('.import-text')!.addEventListener('paste', (e) => {
        const data = (e as ClipboardEvent).clipboardData;
        w.pasteSeen = { types: [...(data?.types ?? [])], text: data?.getData('text/plain') ?? '' };
      });
    });
    await setPrimarySelection('['.repeat(1024 * 1024));
    await middleClick('.card-holdings .import-text');

    await app.waitFor(() => document.querySelector('.import-held') !== null, 60_000);
    expect(await app.exec(() => (window as unknown as { pasteSeen?: unknown }).pasteSeen)).toEqual({ types: [], text: '' });
    expect(await app.exec(() => document.querySelector('.import-held')!.textContent)).toBe('Pasted text of 1.0 MB, not shown here');
    expect(await app.exec(() => document.querySelector<HTMLTextAreaElement>('.import-text')!.value)).toBe('');
    await app.waitFor(() => document.querySelector('.card-holdings .pin-error') !== null, 60_000);
    expect(await app.exec(() => document.querySelector('.card-holdings .pin-error')!.textContent)).toBe('Not valid JSON');
  }, 120_000);
});
