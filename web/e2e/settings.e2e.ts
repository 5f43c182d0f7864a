// The settings panel and the help overlay in the real application: Help from
// the application menu as the desktop fires it, the window height while they
// open and close, a custom feed URL that the HTTP scope refuses, and a
// history key typed in the panel kept in the desktop keyring across a restart.
import { execFile } from 'node:child_process';
import { mkdtempSync, readFileSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { promisify } from 'node:util';
import { activateMenuHelp, countHelpEvents } from './harness/menu';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { eventually, startApp, type AppHandle } from './harness/app';
import { answerFileDialogs, chooseFiles, fileDialogsSeen } from './harness/file-dialogs';
import { appNetworkEnv, startFixtureServer, type FixtureServer } from './harness/fixture-server';
import { pressKeyUntil } from './harness/x11-keys';
import { recordStillReadingNotice } from '../src/settings/price-history-section';
import { feedFixture } from './fixtures/feeds';
import { refitSettled } from './fixtures/window-settled';
import { pageUntil, runWithPageScript } from './fixtures/page-script-run';
import { click, dispatchKey, openSettings, pickInRow } from './fixtures/settings-panel';

const run = promisify(execFile);
/** Focuses the field, types the text and presses Enter. */
function typeInto(app: AppHandle, selector: string, text: string) {
  return app.exec(
    (s: string, t: string) => {
      const input = document.querySelector<HTMLInputElement>(s);
      if (!input) return `no ${s}`;
      input.focus();
      Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, 'value')!.set!.call(input, t);
      input.dispatchEvent(new Event('input', { bubbles: true }));
      input.dispatchEvent(new KeyboardEvent('keydown', { key: 'Enter', bubbles: true }));
      return document.activeElement !== input ? 'typed' : 'still focused';
    },
    selector,
    text,
  );
}

/** Waits until the panel's notice reads `text`. */
function noticeOf(app: AppHandle, text: string) {
  return app.waitFor(`return document.querySelector('.settings .import-notice')?.textContent === ${JSON.stringify(text)};`);
}

describe('settings and help in the application', () => {
  let server: FixtureServer;
  let app: AppHandle;

  beforeAll(async () => {
    server = await startFixtureServer(feedFixture().routes);
    app = await startApp({ env: appNetworkEnv(server) });
    await app.waitFor(() => document.querySelector('.status-bar .updated') !== null, 30_000);
  });
  afterAll(async () => {
    await app?.stop();
    await server?.close();
  });

  const helpWindows = () => app.exec(() => document.querySelectorAll('[role="dialog"][aria-label="Orvanta UK Help"]').length);
  const openSections = () => app.exec(() => Array.from(document.querySelectorAll<HTMLDetailsElement>('.help-sec')).map((s) => s.open));
  const activateHelp = () => activateMenuHelp(app.env);

  it('Help from the application menu opens one overlay per activation', async () => {
    await countHelpEvents(app);
    await activateHelp();
    await app.waitFor(() => document.querySelector('.help-window') !== null);
    // A second activation while it is shown changes nothing.
    await app.exec(() => {
      document.querySelector('.help-scroll')!.setAttribute('data-first', 'yes');
    });
    await activateHelp();
    await activateHelp();
    // The overlay that is shown is still the first one, and alone, once the
    // page has had both events and drawn what they did.
    await app.waitFor(() => window.__helpSeen === 3);
    await app.framesDrawn();
    expect(await helpWindows()).toBe(1);
    expect(await app.exec(() => document.querySelector('.help-scroll')!.getAttribute('data-first'))).toBe('yes');

    await click(app, '.help-sec:nth-of-type(1) .help-sum');
    await click(app, '.help-sec:nth-of-type(5) .help-sum');
    expect(await openSections()).toEqual([false, false, true, false, true, false, false, false]);
    await dispatchKey(app, 'Escape');
    await app.waitFor(() => document.querySelector('.help-window') === null);

    await activateHelp();
    await app.waitFor(() => document.querySelector('.help-window') !== null);
    expect(await openSections()).toEqual([true, false, true, false, false, false, false, false]);
    await click(app, '.help-head .refresh');
    await app.waitFor(() => document.querySelector('.help-window') === null);
  });

  const viewport = () => app.exec(() => ({ width: window.innerWidth, height: window.innerHeight }));
  /** The content height the window is fitted to (as the dashboard measures it). */
  const wanted = () =>
    app.exec(() => {
      const root = document.querySelector<HTMLElement>('.app')!;
      const previous = root.style.minHeight;
      root.style.minHeight = '0';
      const content = Math.ceil(root.scrollHeight) + 2;
      root.style.minHeight = previous;
      return Math.min(Math.max(200, screen.availHeight - 80), Math.max(200, content));
    });

  /** Waits until the dashboard's own fit has happened; returns the viewport. */
  async function fitted() {
    const seen = await eventually(
      'the window fitted to 440 wide and the content',
      async () => ({ rect: await viewport(), wanted: await wanted() }),
      ({ rect, wanted }) => rect.width === 440 && Math.abs(rect.height - wanted) <= 4,
    );
    return seen.rect;
  }

  it('opening and closing the panel and the help keeps the window height, and both stay inside the window', async () => {
    const before = await fitted();
    const content = await wanted();
    await openSettings(app);
    await activateHelp();
    await app.waitFor(() => document.querySelector('.help-window') !== null);
    // Neither adds to what the window is fitted to, so a later refit while
    // they are open cannot grow the window for them.
    expect(await wanted()).toBe(content);
    const inside = await app.exec(() => {
      const box = (s: string) => document.querySelector(s)!.getBoundingClientRect();
      const settings = document.querySelector('.settings')!;
      return {
        settings: box('.settings').bottom <= window.innerHeight && box('.settings').top >= 0,
        help: box('.help-window').bottom <= window.innerHeight && box('.help-window').top >= 0,
        settingsScrolls: settings.scrollHeight > settings.clientHeight,
        windowFitsScreen: window.outerHeight <= screen.availHeight,
      };
    });
    expect(inside).toEqual({ settings: true, help: true, settingsScrolls: true, windowFitsScreen: true });
    await dispatchKey(app, 'Escape');
    await app.waitFor(() => document.querySelector('.help-window') === null);
    await click(app, '.settings-head .refresh');
    await app.waitFor(() => document.querySelector('.settings') === null);
    await refitSettled(app);
    expect(await viewport()).toEqual(before);
  });

  it('takes any custom URL and shows what the HTTP scope says of it at the refresh', async () => {
    await openSettings(app);
    expect(await pickInRow(app, 'Gold spot (USD)', 'custom')).toBe(true);
    expect(await typeInto(app, '.settings .source-row input[type="url"]:not(.ai-fallback-url)', ' http://192.168.4.4/feed ')).toBe('typed');
    const tooltip = await app.waitFor(() => {
      const dot = Array.from(document.querySelectorAll<HTMLElement>('.status-item')).find((i) => i.textContent?.trim() === 'Gold');
      const title = dot?.title ?? '';
      return title.includes('192.168.4.4') ? title : null;
    });
    expect(tooltip).toBe('url not allowed on the configured scope: http://192.168.4.4/feed');
    expect(JSON.parse((await app.exec(() => localStorage.getItem('merovale-sources-v1')))!).gold.customUrl).toBe('http://192.168.4.4/feed');
    await click(app, '.settings .restore-btn');
    await click(app, '.settings-head .refresh');
  });

  it('exports through the save dialog and reads the file back through the file input', async () => {
    const dir = mkdtempSync(join(tmpdir(), 'merovale-spot-csv-'));
    answerFileDialogs(app, [{ save: join(dir, 'spot-export') }]);
    await openSettings(app);
    await app.waitFor(() => Array.from(document.querySelectorAll('.settings button')).some((b) => b.textContent === 'Export CSV backup'));
    await app.exec(() => {
      Array.from(document.querySelectorAll<HTMLButtonElement>('.settings button'))
        .find((b) => b.textContent === 'Export CSV backup')!
        .click();
    });
    const path = join(dir, 'spot-export.csv');
    await noticeOf(app, `Exported to ${path}`);
    expect(fileDialogsSeen(app)).toEqual([
      {
        kind: 'save',
        defaultPath: 'spot-price-history.csv',
        filters: [{ name: 'CSV', extensions: ['csv'] }],
        answer: join(dir, 'spot-export'),
      },
    ]);
    const lines = readFileSync(path, 'utf8').split('\n');
    expect(lines[0]).toBe('Time,Metal,USD per oz');
    expect(lines.slice(1).every((l) => /^\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3}Z,(Gold|Silver),[0-9.]+$/.test(l))).toBe(true);

    await chooseFiles(app, '.settings input[type="file"]', [path]);
    await noticeOf(app, 'Merged in 0 new gold + 0 new silver samples (rest already present)');
    const older = join(dir, 'older.csv');
    writeFileSync(
      older,
      [
        'Time,Metal,USD per oz',
        '2020-01-02T03:04:05.000Z,Gold,1500.5',
        '2020-01-02T03:09:05.000Z,Gold,1501',
        '2020-01-02T03:04:05.000Z,Silver,18.25',
      ].join('\n'),
    );
    await chooseFiles(app, '.settings input[type="file"]', [older]);
    await noticeOf(app, 'Merged in 2 new gold + 1 new silver samples');
    await app.waitFor(() => document.querySelector('.history-stats')?.textContent?.includes('since 02/01/2020') ?? false);
    await click(app, '.settings-head .refresh');
  });
});

describe('a history key typed in the panel', () => {
  const key = 'gk-settings-e2e-7f3a';
  const entry = 'merovale-feed-goldLt-apiKey';
  const keyring = async () => (await run('secret-tool', ['lookup', 'name', entry]).catch(() => ({ stdout: '' }))).stdout.trim();

  it('is kept in the desktop keyring and not in local storage, across a restart', async () => {
    const fixture = feedFixture();
    const server = await startFixtureServer(fixture.routes);
    let app: AppHandle | undefined = await startApp({ dbus: 'shared', env: appNetworkEnv(server) });
    try {
      await openSettings(app);
      expect(await pickInRow(app, 'Gold long-term history', 'gold-api-history')).toBe(true);
      // The key field comes with the next draw of the row, which a busy page may not have made yet.
      await app.waitFor(() => document.querySelector('.settings input[type="password"]') !== null);
      expect(await typeInto(app, '.settings input[type="password"]', key)).toBe('typed');
      await app.waitFor(() => JSON.parse(localStorage.getItem('merovale-sources-v1') ?? '{}').goldLt?.provider === 'gold-api-history');
      const stored = await app.execAsync(async (name: string) => window.merovaleBridge!.invoke('credentials.get', { name }), entry);
      expect(stored).toEqual({ value: key, store: 'secure' });
      expect(await keyring()).toBe(key);
      expect(await app.exec((k: string) => JSON.stringify({ ...localStorage }).includes(k), key)).toBe(false);
      const home = app.home;
      await app.stop();
      app = undefined;

      // A run without the driver, whose storage is really on disk; its page
      // reads the key back from the keyring and then empties the field.
      const after = await runWithPageScript<{ inStorage: boolean; shown: string; type: string; gone: unknown }>(
        home,
        `
        ${pageUntil}
        await until('the header', () => document.querySelector('.header-buttons'));
        document.querySelector('.header-buttons [title="Data sources"]').click();
        const row = await until('the history row', () => Array.from(document.querySelectorAll('.settings .source-label')).find((l) => l.textContent === 'Gold long-term history')?.parentElement);
        const select = row.querySelector('select');
        select.value = 'gold-api-history';
        select.dispatchEvent(new Event('change', { bubbles: true }));
        const input = await until('the key field', () => row.querySelector('input[type="password"]'));
        const shown = input.value;
        input.focus();
        Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, 'value').set.call(input, '');
        input.dispatchEvent(new Event('input', { bubbles: true }));
        input.blur();
        const name = ${JSON.stringify(entry)};
        let gone;
        for (let i = 0; i < 100; i++) {
          gone = (await window.merovaleBridge.invoke('credentials.get', { name })).value;
          if (gone === null) break;
          await new Promise((r) => setTimeout(r, 50));
        }
        return { inStorage: JSON.stringify({ ...localStorage }).includes(${JSON.stringify(key)}), shown, type: input.type, gone };
        `,
        { DBUS_SESSION_BUS_ADDRESS: process.env.DBUS_SESSION_BUS_ADDRESS ?? '', ...appNetworkEnv(server) },
      );
      expect(after.result).toEqual({ inStorage: false, shown: key, type: 'password', gone: null });
      expect(await keyring()).toBe('');
    } finally {
      await app?.stop();
      await server.close();
    }
  });
});

describe('the import picker', () => {
  it('opens the desktop file chooser filtered to CSV and reads the chosen file', async () => {
    const server = await startFixtureServer(feedFixture().routes);
    try {
      const home = mkdtempSync(join(tmpdir(), 'merovale-import-home-'));
      const csv = join(home, 'backup.csv');
      writeFileSync(csv, ['Time,Metal,USD per oz', '2021-06-01T10:00:00.000Z,Gold,1900', '2021-06-01T10:00:00.000Z,Silver,28'].join('\n'));
      // One answer for each press: a choice made while the record is still
      // being read after the first frame takes one and is refused (see below).
      answerFileDialogs(
        { home },
        Array.from({ length: 10 }, () => ({ open: csv })),
      );
      // A chooser opens only on a user's gesture: the test presses Enter (a
      // real key press) on the focused picker until the page has its notice.
      // A choice refused with a request to try again (the record was still
      // being read) is made again by the next press.
      const picked = runWithPageScript<string>(
        home,
        `${pageUntil}
         await until('the header', () => document.querySelector('.header-buttons'));
         document.querySelector('.header-buttons [title="Data sources"]').click();
         const input = await until('the file input', () => document.querySelector('.settings input[type="file"]'));
         const notice = () => document.querySelector('.settings .import-notice')?.textContent;
         const later = ${JSON.stringify(recordStillReadingNotice)};
         return await until('the import notice', () => {
           if (document.activeElement !== input) input.focus();
           const seen = notice();
           return seen === later ? undefined : seen;
         });`,
        appNetworkEnv(server),
      );
      expect((await pressKeyUntil('Orvanta UK', 'Return', picked)).result).toBe('Merged in 1 new gold + 1 new silver samples');
      const [open] = fileDialogsSeen({ home });
      expect(open).toMatchObject({ kind: 'open', multiple: false, answer: csv });
      expect(open.kind === 'open' ? open.mimeTypes : []).toContain('text/csv');
    } finally {
      await server.close();
    }
  });
});
