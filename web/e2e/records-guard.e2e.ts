// A start on a full disk must never cost a record. With its data folder's
// disk full, WebKit cannot open the local-storage database, takes it for
// corrupted and deletes it. The host checks for room before WebKit may open
// it, and keeps a verified copy from the last start that found it whole,
// which it puts back when the database is missing or unreadable.
//
// The full disk is a small tmpfs over the app's data folder, mounted in a
// private mount namespace (root only) that a holder process keeps alive
// between starts; each start enters it with nsenter.

import { type ChildProcess, execFile, spawn } from 'node:child_process';
import { mkdirSync, mkdtempSync, readdirSync, rmSync, statSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { promisify } from 'node:util';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { appEnv, eventually, startPrivateBus, testBinary } from './harness/app';
import { pressKeyUntil } from './harness/x11-keys';
import { pageUntil, runWithPageScript } from './fixtures/page-script-run';

const run = promisify(execFile);
const sovKey = 'merovale-sov-items-v1';
const twoSovs = [
  { id: 1, date: '2025-01-01', price: 250, type: 'sov', source: 'Baird & Co' },
  { id: 2, date: '2025-02-01', price: 260, type: 'sov', source: 'Royal Mint' },
];
const restoredText = 'Your stored records could not be read at this start, so they were brought back from the copy kept at the last start.';

// What a start sees of its records: the ledger, the host's word, the notice.
const readRecords = `${pageUntil}
  await until('the dashboard', () => document.querySelector('.header'));
  const notice = document.querySelector('.records-restored span');
  return { sov: JSON.parse(localStorage.getItem('${sovKey}')), restored: window.__merovaleRecordsRestored === true,
           notice: notice ? notice.textContent : null };`;

interface Seen {
  sov: unknown;
  restored: boolean;
  notice: string | null;
}

/** The local-storage databases under a data folder, found as WebKit lays them out. */
function databases(dir: string): string[] {
  const out: string[] = [];
  const walk = (d: string, depth: number) => {
    for (const e of readdirSync(d, { withFileTypes: true })) {
      const p = join(d, e.name);
      if (e.isDirectory() && depth < 8) walk(p, depth + 1);
      else if (e.name === 'localstorage.sqlite3') out.push(p);
    }
  };
  walk(dir, 0);
  return out;
}

describe('records on a full disk', () => {
  const home = mkdtempSync(join(tmpdir(), 'merovale-full-disk-'));
  const data = join(home, '.local/share');
  let holder: ChildProcess | undefined;
  const inside = (command: string) => run('nsenter', ['-t', String(holder?.pid), '-m', '--', 'sh', '-c', command]);

  beforeAll(async () => {
    if (process.getuid?.() !== 0)
      throw new Error('this test needs root: it mounts a small tmpfs in a private mount namespace (unshare -m)');
    mkdirSync(data, { recursive: true });
    holder = spawn(
      'unshare',
      ['-m', '--propagation', 'private', 'sh', '-c', `mount -t tmpfs -o size=24m tmpfs '${data}' && echo mounted && exec sleep 3600`],
      {
        stdio: ['ignore', 'pipe', 'pipe'],
      },
    );
    let said = '';
    holder.stdout?.on('data', (d: Buffer) => (said += d.toString()));
    holder.stderr?.on('data', (d: Buffer) => (said += d.toString()));
    await eventually(
      'the tmpfs in a private mount namespace',
      () => said,
      (s) => s.includes('mounted') || holder?.exitCode !== null,
      10_000,
    );
    if (!said.includes('mounted')) throw new Error(`unshare -m could not mount a tmpfs: ${said}`);
  });

  afterAll(() => {
    holder?.kill('SIGKILL');
    rmSync(home, { recursive: true, force: true });
  });

  it('leaves the records unopened and says why, and they are all there once space is freed', async () => {
    const launcher = ['nsenter', '-t', String(holder?.pid), '-m', '--'];
    await runWithPageScript(
      home,
      `localStorage.setItem('${sovKey}', ${JSON.stringify(JSON.stringify(twoSovs))}); return true;`,
      {},
      90_000,
      'quit',
      launcher,
    );
    const db = (await inside(`find '${data}' -name localstorage.sqlite3`)).stdout.trim();
    expect(db).toMatch(/LocalStorage\/localstorage\.sqlite3$/);
    // Every file of the store: the database and whatever logs WebKit left beside it.
    const store = () => inside(`cd "$(dirname '${db}')" && ls -la --time-style=+%s . && sha256sum *`).then((r) => r.stdout);
    const before = await store();

    // Fill the disk: cat stops at ENOSPC.
    await inside(`cat /dev/zero > '${data}/fill' 2>/dev/null; true`);
    expect((await inside(`df --output=avail -B1 '${data}' | tail -1`)).stdout.trim()).toBe('0');

    const log: string[] = [];
    const bus = await startPrivateBus(log);
    try {
      const app = spawn('nsenter', ['-t', String(holder?.pid), '-m', '--', testBinary], {
        env: appEnv(home, { DBUS_SESSION_BUS_ADDRESS: bus.address }),
        stdio: ['ignore', 'pipe', 'pipe'],
      });
      app.stdout.on('data', (d: Buffer) => log.push(d.toString()));
      app.stderr.on('data', (d: Buffer) => log.push(d.toString()));
      try {
        const said = await eventually(
          'the full-disk message',
          () => log.join(''),
          (t) => t.includes('no room to write'),
          30_000,
        );
        expect(said).toContain(`Folder: ${data}/merovale-app`);
        expect(said).toContain('were left untouched and were not opened. Free some space on that disk, then start Orvanta UK again.');
        // The message is a window of its own, and closing it ends the app.
        // Return is pressed until the app ends: a key sent while the window
        // is made but not yet shown reaches nothing.
        const ended = eventually(
          'the app to end once its message window is closed',
          () => app.exitCode,
          (code) => code !== null,
          30_000,
        );
        expect(await pressKeyUntil('Orvanta UK', 'Return', ended, appEnv(home))).toBe(1);
      } finally {
        app.kill('SIGKILL');
      }
    } finally {
      await bus.stop();
    }
    expect(await store()).toBe(before);

    await inside(`rm '${data}/fill'`);
    const after = await runWithPageScript<Seen>(home, readRecords, {}, 90_000, 'quit', launcher);
    expect(after.result).toEqual({ sov: twoSovs, restored: false, notice: null });
  });
});

describe('the copy of the records', () => {
  it('follows a deletion made in the app, and brings the records back when the database is lost', async () => {
    const home = mkdtempSync(join(tmpdir(), 'merovale-records-copy-'));
    try {
      await runWithPageScript(
        home,
        `localStorage.setItem('${sovKey}', ${JSON.stringify(JSON.stringify(twoSovs))});
         localStorage.setItem('merovale-pw-hash-v1', 'yhvold');
         return true;`,
      );
      // The start that deletes one holding in the ledger made its copy with both.
      const deleted = await runWithPageScript<number>(
        home,
        `${pageUntil}
         const pin = await until('the PIN field', () => document.querySelector('input[aria-label="PIN"]'));
         Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, 'value').set.call(pin, '1234');
         pin.dispatchEvent(new Event('input', { bubbles: true }));
         document.querySelector('.pin-row .restore-btn').click();
         (await until('a ledger row', () => document.querySelector('.ledger-item .li-del'))).click();
         await until('the deletion stored', () => JSON.parse(localStorage.getItem('${sovKey}')).length === 1);
         return JSON.parse(localStorage.getItem('${sovKey}'))[0].id;`,
      );
      const kept = twoSovs.filter((s) => s.id === deleted.result);
      expect(kept).toHaveLength(1);
      // A clean start: the copy follows the database.
      expect((await runWithPageScript<Seen>(home, readRecords)).result).toEqual({ sov: kept, restored: false, notice: null });

      const [db] = databases(join(home, '.local/share/merovale-app/webview'));
      const lose: [string, () => void][] = [
        ['overwritten', () => writeFileSync(db, Buffer.alloc(statSync(db).size, 0x5a))],
        ['deleted', () => rmSync(db)],
      ];
      for (const [how, act] of lose) {
        act();
        const seen = await runWithPageScript<Seen>(home, readRecords);
        expect(seen.result, how).toEqual({ sov: kept, restored: true, notice: restoredText });
      }
      // Once back, the next start is an ordinary one.
      expect((await runWithPageScript<Seen>(home, readRecords)).result).toEqual({ sov: kept, restored: false, notice: null });
    } finally {
      rmSync(home, { recursive: true, force: true });
    }
  });
});
