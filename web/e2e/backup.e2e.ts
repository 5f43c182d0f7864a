// The holdings backup end to end: in the application, restoring on the locked
// face, "💾" through the save dialog and a restore from a file picked in the
// file chooser; in Chromium, "💾" downloading both files.

import { mkdtempSync, readFileSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { buildBackupJson } from '../src/holdings/backup';
import type { Ledgers } from '../src/holdings/ledgers';
import type { WeeklyMetricEntry } from '../src/holdings/weekly-history';
import type { AppHandle } from './harness/app';
import { chromiumHostMap, serveDist, startChromium } from './harness/chromium';
import { answerFileDialogs, chooseFiles, fileAnswersLeft, fileDialogsSeen } from './harness/file-dialogs';
import { appNetworkEnv, startFixtureServer } from './harness/fixture-server';
import { pressKeyUntil } from './harness/x11-keys';
import { startDashboardWithFeeds, type DashboardApp } from './fixtures/dashboard-app';
import { feedFixture } from './fixtures/feeds';
import { pageInput } from './fixtures/page-input';
import { pageUntil, runWithPageScript } from './fixtures/page-script-run';

const backupTitle = 'Back up — saves a re-importable JSON backup (items, weekly history & PIN) plus a spreadsheet CSV';
const items = [
  { id: 1, date: '2024-02-03', price: 410.25, type: 'sov', source: 'Chards' },
  { id: 2, date: '2023-07-01', price: 395, type: 'sov', source: '=HYPERLINK("x")' },
];
const expectedCsv = [
  'Date,Source,Metal,Type,Price (GBP)',
  '01/07/2023,"\'=HYPERLINK(""x"")",Gold,Sovereign,395.00',
  '03/02/2024,Chards,Gold,Sovereign,410.25',
  '',
].join('\n');
// The PIN "abc" hashes to "375fut".
const backupText = JSON.stringify({ 'quenderwick-items-v1': items, 'quenderwick-pw-hash-v1': '375fut' });

describe('restore in the application', () => {
  let run: DashboardApp;
  let app: AppHandle;

  beforeAll(async () => {
    run = await startDashboardWithFeeds();
    app = run.app;
    await app.waitFor(() => document.querySelector('.card-holdings .import-link') !== null);
  });

  afterAll(async () => {
    await run?.stop();
  });

  const { type, clickText } = pageInput(() => app);
  const textsOf = (css: string) => app.exec((sel: string) => [...document.querySelectorAll(sel)].map((e) => e.textContent), css);

  it('restores a pasted backup with a PIN on the locked face, which then asks for that PIN', async () => {
    await clickText('.card-holdings .import-link', 'Restore from backup…');
    await type('.card-holdings .import-text', backupText);
    await app.waitFor(() => document.querySelector('.import-summary') !== null);
    expect(await textsOf('.import-summary')).toEqual(['Found: 2 sovereigns · 0 gold other · 0 silver · PIN yes']);
    await clickText('.import-actions .restore-btn', 'Replace');
    await app.waitFor(() => document.querySelector('.card-holdings .import-notice') !== null);
    expect(await textsOf('.card-holdings .import-notice')).toEqual([
      "Imported: 2 sovereigns · 0 gold other · 0 silver · PIN yes — unlock with the backup's PIN",
    ]);
    expect(await app.exec(() => document.querySelector<HTMLInputElement>('.pin-input')!.placeholder)).toBe('Enter PIN');
    expect(await textsOf('.card-holdings .import-link')).toEqual([]);

    await type('.pin-input', 'abc');
    await clickText('.pin-row .restore-btn', 'Unlock');
    await app.waitFor(() => document.querySelector('.card-holdings .metric-graph-svg rect') !== null);
    expect(await textsOf('.ledger-tab > span')).toEqual(['Sovereigns (2)', 'Gold Other (0)', 'Silver (0)']);
    expect(await textsOf('.card-holdings .metric-graph-svg rect')).toHaveLength(1);
  });
});

describe('saving and restoring through the file dialogs', () => {
  let run: DashboardApp;
  let app: AppHandle;
  const dir = mkdtempSync(join(tmpdir(), 'merovale-backup-'));
  const { type, clickText } = pageInput(() => app);
  const noticeOf = () => app.exec(() => [...document.querySelectorAll('.card-holdings .import-notice')].map((e) => e.textContent));

  beforeAll(async () => {
    run = await startDashboardWithFeeds();
    app = run.app;
    // A source beyond ASCII shows the file holds the text's UTF-8 bytes.
    const seeded = [...items, { id: 3, date: '2024-02-03', price: 12.5, type: 'full', grams: null, source: 'Bäckerei £' }];
    await app.exec((list: unknown[]) => {
      localStorage.setItem('merovale-sov-items-v1', JSON.stringify(list.slice(0, 2)));
      localStorage.setItem('merovale-goldother-items-v1', JSON.stringify(list.slice(2)));
      localStorage.setItem('merovale-pw-hash-v1', '375fut');
    }, seeded);
    await app.session.navigate('merovale://app/index.html');
    await app.waitFor(() => document.querySelector('.card-holdings .pin-input') !== null);
    await type('.pin-input', 'abc');
    await clickText('.pin-row .restore-btn', 'Unlock');
    await app.waitFor(() => document.querySelector('.card-holdings .metric-graph-svg') !== null);
  });

  afterAll(async () => {
    await run?.stop();
  });

  it('"💾" saves the backup and then the CSV through the save dialog, byte for byte', async () => {
    answerFileDialogs(app, [{ save: join(dir, 'mine') }, { save: join(dir, 'sheet') }]);
    await app.exec((title: string) => document.querySelector<HTMLElement>(`[title="${title}"]`)!.click(), backupTitle);
    await app.waitFor(() => document.querySelector('.card-holdings .import-notice')?.textContent === 'Saved backup + CSV');

    expect(fileDialogsSeen(app)).toEqual([
      {
        kind: 'save',
        defaultPath: 'metal-holding-backup.json',
        filters: [{ name: 'JSON', extensions: ['json'] }],
        answer: join(dir, 'mine'),
      },
      { kind: 'save', defaultPath: 'metal-holding.csv', filters: [{ name: 'CSV', extensions: ['csv'] }], answer: join(dir, 'sheet') },
    ]);
    const stored = await app.exec(() =>
      ['merovale-sov-items-v1', 'merovale-goldother-items-v1', 'merovale-silver-items-v1', 'merovale-metric-history-v1'].map(
        (k) => localStorage.getItem(k) ?? '[]',
      ),
    );
    const [sov, goldOther, silver, history] = stored.map((t) => JSON.parse(t) as unknown[]);
    const expected = buildBackupJson({ sov, goldOther, silver } as Ledgers, '375fut', history as WeeklyMetricEntry[]);
    expect(readFileSync(join(dir, 'mine.json'))).toEqual(Buffer.from(expected!, 'utf8'));
    expect(readFileSync(join(dir, 'sheet.csv'))).toEqual(
      Buffer.from(
        expectedCsv.replace(
          '03/02/2024,Chards,Gold,Sovereign,410.25\n',
          '03/02/2024,Chards,Gold,Sovereign,410.25\n03/02/2024,Bäckerei £,Gold,Britannia,12.50\n',
        ),
        'utf8',
      ),
    );
  });

  it("cancelling the backup's dialog shows no CSV dialog and clears the notice", async () => {
    const before = fileDialogsSeen(app).length;
    answerFileDialogs(app, [{ save: null }, { save: join(dir, 'never') }]);
    await app.exec((title: string) => document.querySelector<HTMLElement>(`[title="${title}"]`)!.click(), backupTitle);
    await app.waitFor(() => document.querySelector('.card-holdings .import-notice') === null);
    expect(
      fileDialogsSeen(app)
        .slice(before)
        .map((d) => [d.kind, d.answer]),
    ).toEqual([['save', null]]);
    expect(fileAnswersLeft(app)).toEqual([{ save: join(dir, 'never') }]);
  });

  it('restores a backup file picked in the restore dialog', async () => {
    const file = join(dir, 'other.json');
    writeFileSync(
      file,
      JSON.stringify({
        'quenderwick-silver-items-v1': [{ id: 9, date: '2022-05-05', price: 30, type: 'britannia', grams: null, source: '' }],
      }),
    );
    await app.exec(() => document.querySelector<HTMLElement>('[title="Restore from backup"]')!.click());
    await app.waitFor(() => document.querySelector('.import-panel input[type=file]') !== null);
    await chooseFiles(app, '.import-panel input[type=file]', [file]);
    await app.waitFor(() => document.querySelector('.import-summary') !== null);
    await clickText('.import-actions .restore-btn', 'Merge');
    await app.waitFor(() => document.querySelector('.import-panel') === null);
    expect(await noticeOf()).toEqual(['Imported: 0 sovereigns · 0 gold other · 1 silver · PIN no']);
    expect(await app.exec(() => [...document.querySelectorAll('.ledger-tab > span')].map((e) => e.textContent))).toEqual([
      'Sovereigns (2)',
      'Gold Other (1)',
      'Silver (1)',
    ]);
  });
});

describe('restoring a backup too long to draw', () => {
  let run: DashboardApp;
  let app: AppHandle;
  const dir = mkdtempSync(join(tmpdir(), 'merovale-long-backup-'));
  const { clickText } = pageInput(() => app);
  // 50,000 items. Their sources, in characters of two bytes in UTF-8 that local
  // storage still counts as one, take the one-line file over 5 MB while the
  // ledger fits local storage (about five million such characters).
  const many = Array.from({ length: 50_000 }, (_, i) => ({
    id: i + 1,
    date: '2024-02-03',
    price: 400 + (i % 100),
    type: 'sov',
    source: '£'.repeat(18),
  }));
  const ledgers = { sov: many, goldOther: [], silver: [] } as unknown as Ledgers;

  beforeAll(async () => {
    run = await startDashboardWithFeeds();
    app = run.app;
    await app.waitFor(() => document.querySelector('.card-holdings .import-link') !== null);
    // A reload of the page (the host ends a page that stops answering) would lose this.
    await app.exec(() => {
      (window as unknown as { stayed: boolean }).stayed = true;
    });
  });

  afterAll(async () => {
    await run?.stop();
  });

  const openDialog = () =>
    app.exec(() => {
      if (document.querySelector('.import-panel')) return;
      const button = document.querySelector<HTMLElement>('[title="Restore from backup"]');
      if (button) button.click();
      else
        [...document.querySelectorAll<HTMLElement>('.card-holdings .import-link')]
          .find((e) => e.textContent?.trim() === 'Restore from backup…')!
          .click();
    });
  const restoredWithoutStall = async (notice: RegExp) => {
    await clickText('.import-actions .restore-btn', 'Replace');
    const shown = await app.waitFor(() => document.querySelector('.card-holdings .import-notice')?.textContent ?? '', 60_000);
    expect(shown).toMatch(notice);
    expect(await app.exec(() => (window as unknown as { stayed?: boolean }).stayed === true)).toBe(true);
    expect(app.output()).not.toMatch(/has not answered/);
  };

  it('a pasted backup of the largest kind the application writes, taken without drawing it', async () => {
    const text = buildBackupJson(ledgers, null, [])!;
    expect(text.length).toBeGreaterThan(5 * 1024 * 1024);
    await openDialog();
    await app.waitFor(() => document.querySelector('.import-panel .import-text') !== null);
    await app.exec((pasted: string) => {
      const box = document.querySelector<HTMLTextAreaElement>('.import-panel .import-text')!;
      box.focus();
      const data = new DataTransfer();
      data.setData('text/plain', pasted);
      box.dispatchEvent(new ClipboardEvent('paste', { clipboardData: data, bubbles: true, cancelable: true }));
    }, text);
    const summary = await app.waitFor(() => document.querySelector('.import-summary')?.textContent ?? '', 60_000);
    expect(summary).toBe('Found: 50000 sovereigns · 0 gold other · 0 silver · PIN no');
    expect(await app.exec(() => document.querySelector<HTMLTextAreaElement>('.import-panel .import-text')!.value)).toBe('');
    expect(await app.exec(() => document.querySelector('.import-held')?.textContent)).toBe('Pasted text of 7.4 MB, not shown here');
    await restoredWithoutStall(/^Imported: 50000 sovereigns · 0 gold other · 0 silver · PIN no/);
  }, 120_000);

  it('a chosen file of over 5 MB on one line, read without drawing it', async () => {
    const file = join(dir, 'one-line.json');
    writeFileSync(file, JSON.stringify({ 'quenderwick-items-v1': many }));
    await openDialog();
    await app.waitFor(() => document.querySelector('.import-panel input[type=file]') !== null);
    await chooseFiles(app, '.import-panel input[type=file]', [file]);
    const summary = await app.waitFor(() => document.querySelector('.import-summary')?.textContent ?? '', 60_000);
    expect(summary).toBe('Found: 50000 sovereigns · 0 gold other · 0 silver · PIN no');
    expect(await app.exec(() => document.querySelector('.import-held')?.textContent)).toBe('From one-line.json (5.0 MB), not shown here');
    await restoredWithoutStall(/^Imported: 50000 sovereigns · 0 gold other · 0 silver · PIN no/);
  }, 120_000);
});

it('restores from the desktop file chooser, filtered to JSON and text, in a run without WebDriver', async () => {
  const server = await startFixtureServer(feedFixture().routes);
  const home = mkdtempSync(join(tmpdir(), 'merovale-backup-home-'));
  const file = join(home, 'metal-holding-backup.json');
  writeFileSync(file, backupText);
  answerFileDialogs({ home }, [{ open: file }]);
  try {
    // A chooser opens only on a user's gesture: the test presses Enter on the
    // focused file input until the page has restored.
    const restored = runWithPageScript<{ notice: string; sov: unknown }>(
      home,
      `${pageUntil}
       await until('the import link', () => document.querySelector('.card-holdings .import-link'));
       document.querySelector('.card-holdings .import-link').click();
       await until('the file input', () => document.querySelector('.import-panel input[type=file]'));
       const input = document.querySelector('.import-panel input[type=file]');
       await new Promise((done) => {
         input.addEventListener('change', done, { once: true });
         const focus = setInterval(() => input.focus(), 100);
         input.addEventListener('change', () => clearInterval(focus), { once: true });
       });
       await until('the summary', () => document.querySelector('.import-summary'));
       [...document.querySelectorAll('.import-actions .restore-btn')].find((b) => b.textContent === 'Replace').click();
       await until('the notice', () => document.querySelector('.card-holdings .import-notice'));
       return { notice: document.querySelector('.card-holdings .import-notice').textContent, sov: JSON.parse(localStorage.getItem('merovale-sov-items-v1')) };`,
      appNetworkEnv(server),
    );
    expect((await pressKeyUntil('Orvanta UK', 'Return', restored)).result).toEqual({
      notice: "Imported: 2 sovereigns · 0 gold other · 0 silver · PIN yes — unlock with the backup's PIN",
      sov: items,
    });
    const [open] = fileDialogsSeen({ home });
    expect(open).toMatchObject({ kind: 'open', multiple: false, answer: file });
    expect(open.kind === 'open' ? open.mimeTypes : []).toEqual(expect.arrayContaining(['application/json', 'text/plain']));
  } finally {
    await server.close();
  }
});

describe('outside the application, in Chromium', () => {
  it('downloads the backup and the CSV under their default names', async () => {
    const server = await startFixtureServer(feedFixture().routes);
    const site = await serveDist();
    const browser = await startChromium({ hostMap: chromiumHostMap(server) });
    try {
      const { page } = browser;
      await page.goto(site.url);
      await page.evaluate((list) => {
        localStorage.setItem('merovale-sov-items-v1', JSON.stringify(list));
        localStorage.setItem('merovale-pw-hash-v1', '375fut');
      }, items);
      await page.reload();
      await page.fill('.card-holdings .pin-input', 'abc');
      await page.press('.card-holdings .pin-input', 'Enter');
      await page.waitForSelector('.card-holdings .metric-graph-svg');

      const downloads: { name: string; text: string }[] = [];
      page.on('download', (download) => {
        void download.path().then((path) => downloads.push({ name: download.suggestedFilename(), text: readFileSync(path, 'utf8') }));
      });
      await page.click(`[title="${backupTitle}"]`);
      await page.waitForFunction(() => document.querySelector('.card-holdings .import-notice')?.textContent === 'Saved backup + CSV');
      await expect.poll(() => downloads.length).toBe(2);

      const byName = Object.fromEntries(downloads.map((d) => [d.name, d.text]));
      expect(Object.keys(byName).sort()).toEqual(['metal-holding-backup.json', 'metal-holding.csv']);
      expect(byName['metal-holding.csv']).toBe(expectedCsv);
      const backup = JSON.parse(byName['metal-holding-backup.json']) as Record<string, unknown>;
      expect(backup).toMatchObject({ 'quenderwick-items-v1': items, 'quenderwick-pw-hash-v1': '375fut' });
      expect(byName['metal-holding-backup.json'].endsWith('\n}\n')).toBe(true);
    } finally {
      await browser.close();
      await site.close();
      await server.close();
    }
  });
});
