// @vitest-environment jsdom
import { afterEach, describe, expect, it, vi } from 'vitest';
import { buildBackupJson } from './backup';
import { buildHoldingsCsv } from './holdings-csv';
import type { Ledgers } from './ledgers';
import { saveHoldingsBackup, type HoldingsFileSavers, type HoldingsToSave } from './save-holdings-backup';

const ledgers: Ledgers = {
  sov: [{ id: 1, date: '2024-01-02', price: 400, type: 'sov', source: 'Chards' }],
  goldOther: [],
  silver: [],
};
const holdings: HoldingsToSave = {
  ledgers,
  pinHash: 'abc',
  history: [{ week: 0, pct: 1, t: 2 }],
  currencyCode: 'GBP',
};

type Answer = string | { fail: unknown };
function savers(json: Answer, csv: Answer) {
  const answer = (a: Answer) => (typeof a === 'string' ? Promise.resolve(a) : Promise.reject(a.fail));
  const s = {
    saveJsonFile: vi.fn((_name: string, _text: string) => answer(json)),
    saveCsvFile: vi.fn((_name: string, _text: string) => answer(csv)),
  } satisfies HoldingsFileSavers;
  return s;
}

afterEach(() => vi.restoreAllMocks());

describe('saveHoldingsBackup', () => {
  it('saves the backup and then the CSV under their default names', async () => {
    const s = savers('/home/u/metal-holding-backup.json', '/home/u/metal-holding.csv');
    expect(await saveHoldingsBackup(holdings, s)).toBe('Saved backup + CSV');
    expect(s.saveJsonFile).toHaveBeenCalledWith('metal-holding-backup.json', buildBackupJson(ledgers, 'abc', holdings.history));
    expect(s.saveCsvFile).toHaveBeenCalledWith('metal-holding.csv', buildHoldingsCsv(ledgers, 'GBP'));
    expect(s.saveJsonFile.mock.invocationCallOrder[0]).toBeLessThan(s.saveCsvFile.mock.invocationCallOrder[0]);
  });

  it.each([
    ['the backup dialog cancelled: no CSV dialog, notice cleared', savers('', '/x.csv'), '', false],
    ['only the CSV dialog cancelled', savers('/x.json', ''), 'Saved backup', true],
    ['the backup failing', savers({ fail: 'Could not write /x.json' }, '/x.csv'), 'Backup failed: Could not write /x.json', false],
    [
      'the CSV failing after the backup saved',
      savers('/x.json', { fail: new Error('disk full') }),
      'Saved backup; CSV failed: disk full',
      true,
    ],
    ['a failure with no message of its own', savers({ fail: new TypeError('') }, '/x.csv'), 'Backup failed: TypeError', false],
  ])('%s', async (_what, s, notice, csvAsked) => {
    expect(await saveHoldingsBackup(holdings, s)).toBe(notice);
    expect(s.saveCsvFile).toHaveBeenCalledTimes(csvAsked ? 1 : 0);
  });

  it('saves a PIN-only backup without a CSV, and nothing at all when there is nothing', async () => {
    const empty: Ledgers = { sov: [], goldOther: [], silver: [] };
    let s = savers('/x.json', '/x.csv');
    expect(await saveHoldingsBackup({ ...holdings, ledgers: empty }, s)).toBe('Saved backup');
    expect(s.saveCsvFile).not.toHaveBeenCalled();
    s = savers('/x.json', '/x.csv');
    expect(await saveHoldingsBackup({ ...holdings, ledgers: empty, pinHash: null }, s)).toBeNull();
    expect(s.saveJsonFile).not.toHaveBeenCalled();
  });

  it('downloads both files under their default names outside the application', async () => {
    const blobs: Blob[] = [];
    // jsdom has no object URLs.
    URL.createObjectURL = (blob: Blob) => `blob:${blobs.push(blob)}`;
    URL.revokeObjectURL = () => undefined;
    const names: string[] = [];
    vi.spyOn(HTMLAnchorElement.prototype, 'click').mockImplementation(function (this: HTMLAnchorElement) {
      names.push(this.download);
    });
    expect(await saveHoldingsBackup(holdings)).toBe('Saved backup + CSV');
    expect(names).toEqual(['metal-holding-backup.json', 'metal-holding.csv']);
    expect(await blobs[0].text()).toBe(buildBackupJson(ledgers, 'abc', holdings.history));
    expect(await blobs[1].text()).toBe(buildHoldingsCsv(ledgers, 'GBP'));
  });
});
