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
import { chmodSync, chownSync, lstatSync, mkdirSync, mkdtempSync, readdirSync, rmSync, statSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { promisify } from 'node:util';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { appEnv, eventually, startPrivateBus, testBinary } from './harness/app';
import { pressKeyUntil } from './harness/x11-keys';
import { pageUntil, runWithPageScript } from './fixtures/page-script-run';

const run = promisify(execFile);
const sovKey = 'merovale-sov-items-v1';
const goldKey = 'merovale-gold-items-v1';
const silverKey = 'merovale-silver-items-v1';
const goldItems = [{ id: 3, date: '2025-03-01', price: 2100, type: 'britannia', source: 'Royal Mint' }];
const silverItems = [{ id: 4, date: '2025-04-01', price: 30, type: 'britannia', source: 'Atkinsons' }];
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

/** The keys of a local-storage database, read with Python's sqlite3 (run as `through`, e.g. inside a namespace); none when it cannot be read. */
async function keysOf(db: string, through: string[] = []): Promise<string[]> {
  const read =
    "import sqlite3,sys\ntry:\n print('\\n'.join(r[0] for r in sqlite3.connect('file:'+sys.argv[1]+'?mode=ro',uri=True).execute('SELECT key FROM ItemTable ORDER BY key')))\nexcept Exception: pass";
  const [cmd, ...args] = [...through, 'python3', '-c', read, db];
  const out = await run(cmd, args).catch(() => ({ stdout: '' }));
  return out.stdout.split('\n').filter(Boolean);
}

/** Every path under `dir` (not following links), with `dir` first. */
function everything(dir: string): string[] {
  const out = [dir];
  for (const e of readdirSync(dir, { withFileTypes: true })) {
    const p = join(dir, e.name);
    if (e.isDirectory()) out.push(...everything(p));
    else out.push(p);
  }
  return out;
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

/**
 * Starts the app through `launcher`, waits for its refusal (`says` in its
 * output) and closes the message window; gives back what it said. The
 * message is a window of its own and closing it ends the app: Return is
 * pressed until the app ends, since a key sent while the window is made but
 * not yet shown reaches nothing.
 */
async function refusedStart(launcher: string[], home: string, says: string): Promise<string> {
  const log: string[] = [];
  const bus = await startPrivateBus(log);
  try {
    const [command, ...args] = [...launcher, testBinary];
    const app = spawn(command, args, {
      env: appEnv(home, { DBUS_SESSION_BUS_ADDRESS: bus.address }),
      stdio: ['ignore', 'pipe', 'pipe'],
    });
    app.stdout.on('data', (d: Buffer) => log.push(d.toString()));
    app.stderr.on('data', (d: Buffer) => log.push(d.toString()));
    try {
      const said = await eventually(
        'the refusal',
        () => log.join(''),
        (t) => t.includes(says),
        30_000,
      );
      const ended = eventually(
        'the app to end once its message window is closed',
        () => app.exitCode,
        (code) => code !== null,
        30_000,
      );
      expect(await pressKeyUntil('Orvanta UK', 'Return', ended, appEnv(home))).toBe(1);
      return said;
    } finally {
      app.kill('SIGKILL');
    }
  } finally {
    await bus.stop();
  }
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
    const db = (await inside(`find '${data}/merovale-app/webview' -name localstorage.sqlite3`)).stdout.trim();
    expect(db).toMatch(/LocalStorage\/localstorage\.sqlite3$/);
    // Every file of the store: the database and whatever logs WebKit left beside it.
    const store = () => inside(`cd "$(dirname '${db}')" && ls -la --time-style=+%s . && sha256sum *`).then((r) => r.stdout);
    const before = await store();

    // Fill the disk: cat stops at ENOSPC.
    await inside(`cat /dev/zero > '${data}/fill' 2>/dev/null; true`);
    expect((await inside(`df --output=avail -B1 '${data}' | tail -1`)).stdout.trim()).toBe('0');

    const said = await refusedStart(launcher, home, 'no room to write');
    expect(said).toContain(`Folder: ${data}/merovale-app`);
    expect(said).toContain('were left untouched and were not opened. Free some space on that disk, then start Orvanta UK again.');
    expect(await store()).toBe(before);

    await inside(`rm '${data}/fill'`);
    const after = await runWithPageScript<Seen>(home, readRecords, {}, 90_000, 'quit', launcher);
    expect(after.result).toEqual({ sov: twoSovs, restored: false, notice: null });
  });

  const writeSovs = `localStorage.setItem('${sovKey}', ${JSON.stringify(JSON.stringify(twoSovs))}); return true;`;

  it('refuses to start while the store folder cannot be written, as when the data folder cannot', async () => {
    const launcher = ['nsenter', '-t', String(holder?.pid), '-m', '--'];
    await runWithPageScript(home, writeSovs, {}, 90_000, 'quit', launcher);
    const store = `${data}/merovale-app/webview`;
    await inside(`mount --bind '${store}' '${store}' && mount -o remount,bind,ro '${store}'`);
    try {
      const said = await refusedStart(launcher, home, 'cannot be written to');
      expect(said).toContain(`Folder: ${store}\n`);
      expect(said).toContain('A test write there failed: Read-only file system.');
    } finally {
      await inside(`umount '${store}'`);
    }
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
        // What could not be read is kept aside, and the user told where.
        const damaged = join(home, '.local/share/merovale-app/damaged');
        const movedAside = how === 'overwritten' ? ` The damaged files were moved to ${damaged}, not deleted.` : '';
        expect(seen.result, how).toEqual({ sov: kept, restored: true, notice: restoredText + movedAside });
      }
      // Once back, the next start is an ordinary one.
      expect((await runWithPageScript<Seen>(home, readRecords)).result).toEqual({ sov: kept, restored: false, notice: null });
    } finally {
      rmSync(home, { recursive: true, force: true });
    }
  });
});

describe('records the machine takes away underneath the running app', () => {
  it('keeps the earlier records and the changes of the run when the database is deleted while it runs', async () => {
    const home = mkdtempSync(join(tmpdir(), 'merovale-records-deleted-'));
    try {
      await runWithPageScript(home, `localStorage.setItem('${sovKey}', ${JSON.stringify(JSON.stringify(twoSovs))}); return true;`);
      const during = `
        localStorage.setItem('${goldKey}', ${JSON.stringify(JSON.stringify(goldItems))});
        document.addEventListener('keydown', (e) => {
          if (e.key === 'F8') localStorage.setItem('${silverKey}', ${JSON.stringify(JSON.stringify(silverItems))});
        });
        return true;`;
      await runWithPageScript(home, during, {}, 120_000, 'menu-quit', [], async (output) => {
        const [db] = databases(join(home, '.local/share/merovale-app/webview'));
        await eventually(
          'the first change on disk',
          () => keysOf(db),
          (k) => k.includes(goldKey),
          30_000,
        );
        for (const side of ['', '-wal', '-shm']) rmSync(db + side, { force: true });
        await eventually('the host to see it gone', output, (t) => t.includes('was deleted or replaced while running'), 30_000);
        // The later change, made once the database is gone.
        const copy = db.replace('/merovale-app/webview/', '/merovale-app/records-copy/');
        const kept = eventually(
          'the later change kept',
          () => keysOf(copy),
          (k) => k.includes(silverKey),
          30_000,
        );
        await pressKeyUntil('Orvanta UK', 'F8', kept, appEnv(home));
      });
      const all = `${pageUntil}
        await until('the dashboard', () => document.querySelector('.header'));
        return ['${sovKey}', '${goldKey}', '${silverKey}'].map((k) => JSON.parse(localStorage.getItem(k)));`;
      for (const start of ['next', 'one after']) {
        const seen = await runWithPageScript<unknown[]>(home, all);
        expect(seen.result, start).toEqual([twoSovs, goldItems, silverItems]);
      }
    } finally {
      rmSync(home, { recursive: true, force: true });
    }
  });

  it('keeps the data folder from other users whatever the umask, and puts back no copy another user could have written', async () => {
    for (const mask of [0o022, 0o000]) {
      const home = mkdtempSync(join(tmpdir(), 'merovale-records-private-'));
      try {
        // As a desktop leaves them: every folder on the way 0755.
        const data = join(home, '.local/share/merovale-app');
        mkdirSync(data, { recursive: true });
        for (const p of [join(home, '.local'), join(home, '.local/share'), data]) chmodSync(p, 0o755);
        const was = process.umask(mask);
        try {
          await runWithPageScript(home, `localStorage.setItem('${sovKey}', ${JSON.stringify(JSON.stringify(twoSovs))}); return true;`);
          const seen = await runWithPageScript<Seen>(home, readRecords);
          expect(seen.result.sov).toEqual(twoSovs);
        } finally {
          process.umask(was);
        }
        const open = everything(data)
          .map((p) => [p, lstatSync(p)] as const)
          .filter(([, st]) => !st.isSymbolicLink() && (st.mode & 0o777) !== (st.isDirectory() ? 0o700 : 0o600))
          .map(([p, st]) => `${p} ${(st.mode & 0o777).toString(8)}`);
        expect(open, `umask ${mask.toString(8)}`).toEqual([]);

        // A copy another user owns is not put back over a lost database.
        const [db] = databases(join(data, 'webview'));
        const copy = db.replace('/merovale-app/webview/', '/merovale-app/records-copy/');
        chownSync(copy, 65534, 65534);
        rmSync(db);
        const after = await runWithPageScript<Seen>(home, readRecords);
        expect(after.result.sov, `umask ${mask.toString(8)}`).toBeNull();
        expect(after.result.restored).toBe(false);
        expect(after.result.notice).toBe(
          'A copy of your records could have been written by another user of this computer, so it was not used.',
        );
      } finally {
        rmSync(home, { recursive: true, force: true });
      }
    }
  });
});
