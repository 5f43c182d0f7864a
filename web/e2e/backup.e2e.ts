// The holdings backup end to end: in the application, restoring on the locked
// face and the weekly bar drawn for the restored holdings; in Chromium, "💾"
// downloading both files under their default names.

import { readFileSync } from 'node:fs';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import type { AppHandle } from './harness/app';
import { chromiumHostMap, serveDist, startChromium } from './harness/chromium';
import { startFixtureServer } from './harness/fixture-server';
import { startDashboardWithFeeds, type DashboardApp } from './fixtures/dashboard-app';
import { feedFixture } from './fixtures/feeds';
import { pageInput } from './fixtures/page-input';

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
