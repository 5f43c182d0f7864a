import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { type MemoryStorage, useMemoryStorage } from '../testing/memory-storage';
import { recordNotKeptMessage } from '../shared/storage';
import { hostileTimeList, usableTimesMs } from '../testing/hostile-times';
import {
  applyBackup,
  applyRestore,
  backupSummary,
  backupTooLargeMessage,
  buildBackupJson,
  maxBackupBytes,
  readBackup,
  type BackupContents,
  type RestoreTarget,
  unreadableBackupPinNotice,
  unstorableBackupMessage,
} from './backup';
import { pinHash } from './pin';
import { ledgerStorageKeys } from './ledger-store';
import { type HoldingItem, type Ledgers } from './ledgers';
import { metricHistoryStorageKey, type WeeklyMetricEntry } from './weekly-history';

const pinKey = 'merovale-pw-hash-v1';
const empty: Ledgers = { sov: [], goldOther: [], silver: [] };
const sov = (id: number, over: Partial<HoldingItem> = {}): HoldingItem => ({
  id,
  date: '2024-05-01',
  price: 410.5,
  type: 'sov',
  source: 'Chards',
  ...over,
});
const ledgers: Ledgers = {
  sov: [sov(1714521600000), sov(1714521600001, { price: 0.1 + 0.2 })],
  goldOther: [],
  silver: [{ id: 3, date: '2024-06-02', price: 1e21, type: 'custom', grams: 62.2, source: '', note: { kept: [1] } }],
};
const history: WeeklyMetricEntry[] = [{ week: 1735516800000, pct: -3.25, t: 1735600000000 }];

const expectedText = `{
  "quenderwick-items-v1": [
    {
      "id": 1714521600000,
      "date": "2024-05-01",
      "price": 410.5,
      "type": "sov",
      "source": "Chards"
    },
    {
      "id": 1714521600001,
      "date": "2024-05-01",
      "price": 0.30000000000000004,
      "type": "sov",
      "source": "Chards"
    }
  ],
  "quenderwick-brit-items-v1": [],
  "quenderwick-silver-items-v1": [
    {
      "id": 3,
      "date": "2024-06-02",
      "price": 1e+21,
      "type": "custom",
      "grams": 62.2,
      "source": "",
      "note": {
        "kept": [
          1
        ]
      }
    }
  ],
  "quenderwick-metric-history-v1": [
    {
      "week": 1735516800000,
      "pct": -3.25,
      "t": 1735600000000
    }
  ],
  "quenderwick-pw-hash-v1": "375fut"
}
`;

function contentsOf(text: string): BackupContents {
  const read = readBackup(text);
  if (!read.ok) throw new Error(read.message);
  return read.contents;
}

const contents = (over: Partial<BackupContents> = {}): BackupContents => ({
  sov: [],
  goldOther: [],
  silver: [],
  pwHash: null,
  metricHistory: [],
  ...over,
});

let storage: MemoryStorage;
beforeEach(() => {
  storage = useMemoryStorage();
});
afterEach(() => vi.unstubAllGlobals());

describe('buildBackupJson', () => {
  it('writes the members in order, pretty-printed, numbers in shortest form, the PIN last, one closing line feed', () => {
    expect(buildBackupJson(ledgers, '375fut', history)).toBe(expectedText);
  });

  it('leaves the PIN member out without a PIN and writes nothing when there is nothing at all', () => {
    expect(buildBackupJson(ledgers, null, [])).not.toContain('pw-hash');
    expect(buildBackupJson(empty, null, history)).toBeNull();
    expect(buildBackupJson(empty, '', history)).toBeNull();
    expect(buildBackupJson(empty, 'abc', [])).toBe(
      '{\n  "quenderwick-items-v1": [],\n  "quenderwick-brit-items-v1": [],\n  "quenderwick-silver-items-v1": [],\n  "quenderwick-metric-history-v1": [],\n  "quenderwick-pw-hash-v1": "abc"\n}\n',
    );
  });
});

describe('readBackup', () => {
  it.each([
    ['a lone brace', '{', 'Not valid JSON'],
    ['a number', '42', 'Not a widget backup'],
    ['null', 'null', 'Not a widget backup'],
    ['a quoted text', '"backup"', 'Not a widget backup'],
    ['true', 'true', 'Not a widget backup'],
    ['an array', '[]', 'No widget data found in this file'],
    ['an empty object', '{}', 'No widget data found in this file'],
    ['a ledger member holding the text [', '{"quenderwick-items-v1": "["}', 'Not valid JSON'],
    ['a history member holding bad text', '{"quenderwick-pw-hash-v1": "x", "quenderwick-metric-history-v1": "{"}', 'Not valid JSON'],
    ['a history alone', JSON.stringify({ 'quenderwick-metric-history-v1': history }), 'No widget data found in this file'],
    ['an empty PIN alone', '{"quenderwick-pw-hash-v1": ""}', 'No widget data found in this file'],
    ['only invalid items', '{"quenderwick-items-v1": [{"id": "1", "price": 2}, {"id": 1}]}', 'No widget data found in this file'],
  ])('refuses %s with its message', (_what, text, message) => {
    expect(readBackup(text)).toEqual({ ok: false, message });
  });

  it('refuses a backup over 10 MB before parsing it', () => {
    const parse = vi.spyOn(JSON, 'parse');
    const big = `{"quenderwick-pw-hash-v1": "abc", "pad": "${'x'.repeat(maxBackupBytes)}"}`;
    expect(readBackup(big)).toEqual({ ok: false, message: backupTooLargeMessage });
    // Counted in UTF-8 bytes: 3.5 million pound signs are 7 MB.
    const wide = `{"quenderwick-pw-hash-v1": "abc", "pad": "${'£'.repeat(3_500_000)}${'€'.repeat(1_200_000)}"}`;
    expect(readBackup(wide)).toEqual({ ok: false, message: backupTooLargeMessage });
    expect(parse).not.toHaveBeenCalled();
    parse.mockRestore();
    expect(readBackup(`{"quenderwick-pw-hash-v1": "abc", "pad": "${'£'.repeat(3_500_000)}"}`).ok).toBe(true);
  });

  it('reads ledger and history members holding JSON text the same as arrays', () => {
    const asText = JSON.stringify({
      'quenderwick-items-v1': JSON.stringify(ledgers.sov),
      'quenderwick-brit-items-v1': '[]',
      'quenderwick-silver-items-v1': JSON.stringify(ledgers.silver),
      'quenderwick-metric-history-v1': JSON.stringify(history),
      'quenderwick-pw-hash-v1': '375fut',
    });
    expect(contentsOf(asText)).toEqual(contentsOf(expectedText));
    expect(contentsOf(expectedText)).toEqual({ ...ledgers, pwHash: '375fut', metricHistory: history });
  });

  it('drops invalid items and entries, reads a PIN-only backup and ignores an empty or non-text PIN', () => {
    const read = contentsOf(
      JSON.stringify({
        'quenderwick-items-v1': [sov(1), { id: 2 }, null, sov(3, { price: '5' as unknown as number })],
        'quenderwick-brit-items-v1': { id: 4, price: 1 },
        'quenderwick-silver-items-v1': 7,
        'quenderwick-metric-history-v1': [{ week: 1, pct: 2, t: 3 }, { week: 1 }],
        'quenderwick-pw-hash-v1': 12345,
      }),
    );
    expect(read).toEqual({ sov: [sov(1)], goldOther: [], silver: [], pwHash: null, metricHistory: [{ week: 1, pct: 2, t: 3 }] });
    expect(contentsOf('{"quenderwick-pw-hash-v1": "375fut"}')).toEqual(contents({ pwHash: '375fut' }));
    expect(contentsOf('{"quenderwick-items-v1": [{"id": 1, "price": 2}], "quenderwick-pw-hash-v1": ""}').pwHash).toBeNull();
  });

  it('drops a weekly entry whose week no date can hold', () => {
    const entries = hostileTimeList().map((week) => ({ week, pct: 1, t: 2 }));
    const read = contentsOf(JSON.stringify({ 'quenderwick-items-v1': [sov(1)], 'quenderwick-metric-history-v1': entries }));
    expect(read.metricHistory.map((e) => e.week)).toEqual(usableTimesMs);
  });
});

describe('backupSummary', () => {
  it.each([
    [contents({ pwHash: 'abc' }), '0 sovereigns · 0 gold other · 0 silver · PIN yes'],
    [contents({ sov: [sov(1)] }), '1 sovereign · 0 gold other · 0 silver · PIN no'],
    [
      contents({ sov: [sov(1), sov(2)], goldOther: [sov(3)], silver: [sov(4)], metricHistory: history }),
      '2 sovereigns · 1 gold other · 1 silver · PIN no · 1 wk history',
    ],
  ])('summarises %# as %j', (backup, summary) => {
    expect(backupSummary(backup)).toBe(summary);
  });
});

describe('applyBackup', () => {
  const ids = (items: readonly HoldingItem[]) => items.map((i) => i.id);
  const weeks = (n: number, from = 0) => Array.from({ length: n }, (_, i) => ({ week: (from + i) * 7, pct: i, t: i }));

  it('merges by appending and renumbering taken ids as the next free ones', () => {
    const current: Ledgers = { sov: [sov(1), sov(2)], goldOther: [], silver: [sov(9)] };
    const backup = contents({
      sov: [sov(2, { price: 1 }), sov(5)],
      goldOther: [sov(7), sov(7, { price: 3 })],
      silver: [sov(9), sov(10), sov(10)],
    });
    const out = applyBackup(backup, 'merge', current, null, []);
    expect(ids(out.items.sov)).toEqual([1, 2, 3, 5]);
    expect(out.items.sov[2]).toEqual(sov(3, { price: 1 }));
    expect(ids(out.items.goldOther)).toEqual([7, 1]);
    expect(ids(out.items.silver)).toEqual([9, 10, 11, 12]);
    expect(backup.sov[0].id).toBe(2);
  });

  it.each([
    ['replace', 'mine', 'theirs', 'theirs'],
    ['replace', 'mine', null, 'mine'],
    ['replace', null, null, null],
    ['merge', 'mine', 'theirs', 'mine'],
    ['merge', null, 'theirs', 'theirs'],
  ] as const)('%s with PIN %s and backup PIN %s keeps %s', (mode, current, backup, kept) => {
    expect(applyBackup(contents({ pwHash: backup, sov: [sov(1)] }), mode, empty, current, []).pwHash).toBe(kept);
  });

  it('replace swaps the ledgers, keeps the current history for an empty one and takes the last 52 of a long one', () => {
    const current: Ledgers = { sov: [sov(1)], goldOther: [sov(2)], silver: [] };
    const mine = weeks(3, 100);
    const kept = applyBackup(contents({ silver: [sov(8)] }), 'replace', current, null, mine);
    expect(kept.items).toEqual({ sov: [], goldOther: [], silver: [sov(8)] });
    expect(kept.metricHistory).toEqual(mine);
    const long = weeks(60);
    expect(applyBackup(contents({ sov: [sov(1)], metricHistory: long }), 'replace', current, null, mine).metricHistory).toEqual(
      long.slice(8),
    );
  });

  it('merge joins the histories week by week, the current entry winning', () => {
    const mine = [{ week: 7, pct: 100, t: 1 }];
    const out = applyBackup(contents({ sov: [sov(1)], metricHistory: weeks(3) }), 'merge', empty, null, mine);
    expect(out.metricHistory).toEqual([
      { week: 0, pct: 0, t: 0 },
      { week: 7, pct: 100, t: 1 },
      { week: 14, pct: 2, t: 2 },
    ]);
  });

  it.each(['replace', 'merge'] as const)('restoring a backup by %s and backing up again gives the same text', (mode) => {
    const restored = applyBackup(contentsOf(expectedText), mode, empty, null, []);
    expect(buildBackupJson(restored.items, restored.pwHash, restored.metricHistory)).toBe(expectedText);
  });
});

describe('applyRestore', () => {
  const stored = () =>
    Object.fromEntries([...Object.values(ledgerStorageKeys), pinKey, metricHistoryStorageKey].map((k) => [k, storage.getItem(k)]));
  const target = (over: Partial<RestoreTarget> = {}): RestoreTarget => ({
    ledgers: empty,
    pinHash: null,
    history: [],
    locked: false,
    ...over,
  });

  it('stores ledgers, PIN and history and reports the import', () => {
    const backup = contentsOf(expectedText);
    const out = applyRestore(backup, 'replace', target());
    expect(out).toEqual({
      kept: true,
      ledgers,
      history,
      notice: 'Imported: 2 sovereigns · 0 gold other · 1 silver · PIN yes · 1 wk history',
    });
    expect(stored()).toEqual({
      [ledgerStorageKeys.sov]: JSON.stringify(ledgers.sov),
      [ledgerStorageKeys.goldOther]: '[]',
      [ledgerStorageKeys.silver]: JSON.stringify(ledgers.silver),
      [pinKey]: '375fut',
      [metricHistoryStorageKey]: JSON.stringify(history),
    });
  });

  it.each([
    [true, null, '375fut', " — unlock with the backup's PIN"],
    [false, null, '375fut', ''],
    [true, 'abc', '375fut', ''],
    [true, null, null, ''],
  ])('locked %s, PIN before %s, backup PIN %s: the notice ends with %j', (locked, pinHash, backupPin, ending) => {
    if (pinHash) storage.setItem(pinKey, pinHash);
    const out = applyRestore(contents({ sov: [sov(1)], pwHash: backupPin }), 'merge', target({ locked, pinHash }));
    expect(out.notice).toBe(`Imported: 1 sovereign · 0 gold other · 0 silver · PIN ${backupPin ? 'yes' : 'no'}${ending}`);
    expect(storage.getItem(pinKey)).toBe(pinHash ?? backupPin);
  });

  it.each([
    ['the hash of a PIN', pinHash('2468'), true],
    ['the hash of the longest-looking PIN', pinHash('\u{1F4A5} pin with spaces and more'), true],
    ['0', '0', true],
    ['the largest 32-bit number', '1z141z3', true],
    ['one above it', '1z141z4', false],
    ['eight digits', 'zzzzzzzz', false],
    ['capitals', '375FUT', false],
    ['a leading zero', '0375fut', false],
    ['a space', ' 375fut', false],
    ['a sign', '-1', false],
    ['a point', '37.5', false],
    ['other characters', 'pin=1234', false],
  ])('replace with a backup PIN hash of %s: adopted %s', (_what, backupPin, adopted) => {
    storage.setItem(pinKey, 'mine');
    const out = applyRestore(contents({ sov: [sov(1)], pwHash: backupPin }), 'replace', target({ pinHash: 'mine', locked: true }));
    expect(storage.getItem(pinKey)).toBe(adopted ? backupPin : 'mine');
    expect(storage.getItem(ledgerStorageKeys.sov)).toBe(JSON.stringify([sov(1)]));
    const summary = 'Imported: 1 sovereign · 0 gold other · 0 silver · PIN yes';
    expect(out).toMatchObject({ kept: true, notice: adopted ? summary : `${summary}${unreadableBackupPinNotice}` });
  });

  it('a backup PIN that no PIN gives is not taken by a merge either, nor on a card without a PIN', () => {
    for (const mode of ['replace', 'merge'] as const) {
      storage.clear();
      const out = applyRestore(contents({ sov: [sov(1)], pwHash: 'NOPE' }), mode, target({ locked: true }));
      expect(storage.getItem(pinKey)).toBeNull();
      expect(out.notice).toBe(`Imported: 1 sovereign · 0 gold other · 0 silver · PIN yes${unreadableBackupPinNotice}`);
    }
  });

  it('refuses a backup whose items are nested too deeply to be written back', () => {
    const deep = `{"quenderwick-items-v1": [{"id": 1, "price": 2, "x": ${'['.repeat(200_000)}${']'.repeat(200_000)}}]}`;
    const read = contentsOf(deep);
    expect(applyRestore(read, 'merge', target())).toEqual({ kept: false, notice: unstorableBackupMessage });
    expect(stored()[ledgerStorageKeys.sov]).toBeNull();
  });

  it('leaves storage as it was and reports the change not kept when any write is refused', () => {
    storage.setItem(ledgerStorageKeys.sov, JSON.stringify([sov(1)]));
    storage.setItem(metricHistoryStorageKey, '[]');
    const before = stored();
    const longHistory = Array.from({ length: 52 }, (_, i) => ({ week: i * 604_800_000, pct: i / 3, t: i }));
    const backup = contents({ sov: [sov(5), sov(6)], goldOther: [sov(7)], pwHash: '375fut', metricHistory: longHistory });
    // Room for the new ledgers and the PIN (a few hundred characters), none for the history.
    storage.setQuota(storage.usedChars() + 600);
    const out = applyRestore(backup, 'replace', target({ ledgers: { ...empty, sov: [sov(1)] } }));
    expect(out).toEqual({ kept: false, notice: recordNotKeptMessage });
    expect(stored()).toEqual(before);
  });
});
