// @vitest-environment jsdom
import { act, fireEvent, render, screen, waitFor } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { recordNotKeptMessage } from '../shared/storage';
import { type MemoryStorage, useMemoryStorage } from '../testing/memory-storage';
import { MetalHoldingCard } from './holdings-card';
import { ledgerStorageKeys } from './ledger-store';
import { type HoldingItem, type LedgerId } from './ledgers';
import { pinStorageKey } from './pin';
import { backupButtonTitle, useBackupExtras } from './use-backup-extras';
import { unreadableLedgerMessage } from './holdings-labels';
import { metricHistoryStorageKey, weekStartUtc } from './weekly-history';

const files = vi.hoisted(() => ({
  saveJsonFile: vi.fn<(name: string, text: string) => Promise<string>>(),
  saveCsvFile: vi.fn<(name: string, text: string) => Promise<string>>(),
}));
vi.mock('../native/files', () => files);

let storage: MemoryStorage;
beforeEach(() => {
  storage = useMemoryStorage();
  files.saveJsonFile.mockReset();
  files.saveCsvFile.mockReset();
});
afterEach(() => vi.unstubAllGlobals());

const sov = (id: number, price = 400): HoldingItem => ({ id, date: '2025-01-01', price, type: 'sov', source: '' });
const seed = (ledger: LedgerId, items: HoldingItem[]) => storage.setItem(ledgerStorageKeys[ledger], JSON.stringify(items));
const stored = (key: string) => JSON.parse(storage.getItem(key) ?? 'null') as unknown;
const q = (sel: string) => document.querySelector<HTMLElement>(sel);
const texts = (sel: string) => [...document.querySelectorAll(sel)].map((e) => e.textContent);
// 'abc' hashes to "375fut".
const backupWithPin = JSON.stringify({ 'quenderwick-items-v1': [sov(7), sov(8)], 'quenderwick-pw-hash-v1': '375fut' });

function renderCard(goldPerG: number | null = 60) {
  return render(<MetalHoldingCard goldPerG={goldPerG} silverPerG={0.8} currency="GBP" useExtras={useBackupExtras} />);
}
function submitPin(pin: string) {
  fireEvent.change(screen.getByLabelText('PIN'), { target: { value: pin } });
  fireEvent.click(q('.pin-row .restore-btn')!);
}
function paste(text: string) {
  fireEvent.change(screen.getByPlaceholderText('…or paste the backup JSON here'), { target: { value: text } });
}

describe('the backup buttons and the restore dialog by keyboard', () => {
  it('names "💾" and "⬇" by their tooltips; the dialog takes the focus, Escape closes it and the focus goes back to "⬇"', () => {
    seed('sov', [sov(1)]);
    renderCard();
    submitPin('1234');
    expect(screen.getByRole('button', { name: backupButtonTitle }).textContent).toBe('💾');
    const restore = screen.getByRole('button', { name: 'Restore from backup' });
    restore.focus();
    fireEvent.click(restore);
    const dialog = screen.getByRole('region', { name: 'Restore from backup' });
    expect(document.activeElement).toBe(dialog);
    fireEvent.keyDown(dialog, { key: 'Escape' });
    expect(dialog.isConnected).toBe(false);
    expect(document.activeElement).toBe(restore);
  });

  it('gives the focus back to "⬇" when the dialog\'s "✕" closes it', () => {
    renderCard();
    submitPin('1234');
    const restore = screen.getByRole('button', { name: 'Restore from backup' });
    restore.focus();
    fireEvent.click(restore);
    const close = screen.getByRole('button', { name: 'Close' });
    close.focus();
    fireEvent.click(close);
    expect(q('.import-panel')).toBeNull();
    expect(document.activeElement).toBe(restore);
  });
});

describe('restore on the locked face', () => {
  it('offers the link only without a PIN, and a backup with a PIN then asks for that PIN', () => {
    renderCard();
    fireEvent.click(screen.getByText('Restore from backup…'));
    fireEvent.click(screen.getByTitle('Close'));
    fireEvent.click(screen.getByText('Restore from backup…'));
    paste(backupWithPin);
    expect(q('.import-summary')?.textContent).toBe('Found: 2 sovereigns · 0 gold other · 0 silver · PIN yes');
    fireEvent.click(screen.getByText('Replace'));

    expect(texts('.import-notice')).toEqual(["Imported: 2 sovereigns · 0 gold other · 0 silver · PIN yes — unlock with the backup's PIN"]);
    expect(screen.getByLabelText<HTMLInputElement>('PIN').placeholder).toBe('Enter PIN');
    expect(screen.queryByText('Restore from backup…')).toBeNull();
    expect(q('.import-panel')).toBeNull();
    expect(storage.getItem(pinStorageKey)).toBe('375fut');

    submitPin('abc');
    expect(texts('.ledger-tab > span')[0]).toBe('Sovereigns (2)');
    expect(texts('.import-notice')).toHaveLength(1);
  });
});

describe('the unlocked card', () => {
  function unlocked() {
    const view = renderCard();
    submitPin('1234');
    return view;
  }

  it('shows "💾" only with items, toggles the dialog with "⬇" and merges with renumbered ids', () => {
    seed('sov', [sov(1), sov(2)]);
    unlocked();
    expect(screen.getByTitle(backupButtonTitle).textContent).toBe('💾');
    fireEvent.click(screen.getByTitle('Restore from backup'));
    fireEvent.click(screen.getByTitle('Restore from backup'));
    expect(q('.import-panel')).toBeNull();
    fireEvent.click(screen.getByTitle('Restore from backup'));
    paste(JSON.stringify({ 'quenderwick-items-v1': [sov(2, 500), sov(5)] }));
    fireEvent.click(screen.getByText('Merge'));

    expect((stored(ledgerStorageKeys.sov) as HoldingItem[]).map((i) => i.id)).toEqual([1, 2, 3, 5]);
    expect(texts('.ledger-tab > span')[0]).toBe('Sovereigns (4)');
    expect(texts('.import-notice')).toEqual(['Imported: 2 sovereigns · 0 gold other · 0 silver · PIN no']);
    expect(q('.import-panel')).toBeNull();
    // Merge keeps the PIN in use.
    expect(storage.getItem(pinStorageKey)).toBe('yhvold');

    for (const button of screen.getAllByTitle('Delete')) fireEvent.click(button);
    expect(screen.queryByTitle(backupButtonTitle)).toBeNull();
  });

  it('keeps the card and storage as they were, and the dialog open, when the restore cannot be stored', () => {
    seed('sov', [sov(1)]);
    unlocked();
    const before = ['sov', 'goldOther', 'silver'].map((l) => storage.getItem(ledgerStorageKeys[l as LedgerId]));
    fireEvent.click(screen.getByTitle('Restore from backup'));
    paste(JSON.stringify({ 'quenderwick-silver-items-v1': Array.from({ length: 50 }, (_, i) => sov(i + 10)) }));
    storage.setQuota(storage.usedChars() + 100);
    fireEvent.click(screen.getByText('Replace'));

    expect(texts('.import-notice')).toEqual([recordNotKeptMessage]);
    expect(texts('.ledger-tab > span').slice(0, 3)).toEqual(['Sovereigns (1)', 'Gold Other (0)', 'Silver (0)']);
    expect(['sov', 'goldOther', 'silver'].map((l) => storage.getItem(ledgerStorageKeys[l as LedgerId]))).toEqual(before);
    expect(q('.import-summary')).not.toBeNull();
  });

  it('draws this week’s bar, resets the history, and empties it when the last item goes', () => {
    seed('sov', [sov(1, 400)]);
    unlocked();
    // 7.3224 g at 60 a gram against 400 paid.
    const pct = ((7.3224 * 60 - 400) / 400) * 100;
    expect(q('.metric-graph-svg rect title')?.textContent).toMatch(new RegExp(`  \\+${pct.toFixed(1)}%$`));
    expect((stored(metricHistoryStorageKey) as { pct: number }[]).map((e) => e.pct)).toEqual([pct]);
    fireEvent.click(screen.getByText('Reset'));
    expect(document.querySelectorAll('.metric-graph-svg rect')).toHaveLength(1);
    fireEvent.click(screen.getByTitle('Delete'));
    expect(q('.metric-graph-empty')?.textContent).toBe('Builds up one bar per week');
    expect(stored(metricHistoryStorageKey)).toEqual([]);
  });

  it.each([
    ['null', 'null'],
    ['a number', '5'],
    ['a text', '"items"'],
    ['broken JSON', '[{"id": 1, "price"'],
    ['a deep nest', `${'['.repeat(5000)}${']'.repeat(5000)}`],
    ['a list without one item', '[null, 7, {"id": "1"}]'],
  ])('a ledger holding %s is unknown, not empty: the history stays until the user changes that ledger', (_what, text) => {
    const history = [{ week: weekStartUtc(Date.now()) - 7 * 86_400_000, pct: 4, t: 1 }];
    storage.setItem(metricHistoryStorageKey, JSON.stringify(history));
    storage.setItem(ledgerStorageKeys.sov, text);
    unlocked();
    expect(texts('.pin-error')).toEqual([unreadableLedgerMessage('sov')]);
    expect(q('.holding-summary')?.textContent).not.toMatch(/%/);
    expect(stored(metricHistoryStorageKey)).toEqual(history);

    // A merge that brings nothing for it leaves its text; another ledger's items do not make the percentage known.
    fireEvent.click(screen.getByTitle('Restore from backup'));
    paste(JSON.stringify({ 'quenderwick-silver-items-v1': [sov(9, 20)] }));
    fireEvent.click(screen.getByText('Merge'));
    expect(storage.getItem(ledgerStorageKeys.sov)).toBe(text);
    expect(stored(metricHistoryStorageKey)).toEqual(history);

    fireEvent.change(q('.add-row .add-num')!, { target: { value: '400' } });
    fireEvent.click(screen.getByRole('button', { name: 'Add' }));
    expect((stored(ledgerStorageKeys.sov) as HoldingItem[]).map((i) => i.price)).toEqual([400]);
    expect(texts('.pin-error')).toEqual([]);
    expect((stored(metricHistoryStorageKey) as unknown[]).length).toBe(2);
  });

  it('saves the card’s holdings with the stored PIN and history, and says what was saved', async () => {
    seed('sov', [sov(1)]);
    unlocked();
    files.saveJsonFile.mockResolvedValue('/home/u/metal-holding-backup.json');
    files.saveCsvFile.mockResolvedValue('');
    fireEvent.click(screen.getByTitle(backupButtonTitle));
    await waitFor(() => expect(texts('.import-notice')).toEqual(['Saved backup']));
    const [name, text] = files.saveJsonFile.mock.calls[0];
    expect(name).toBe('metal-holding-backup.json');
    expect(JSON.parse(text)).toMatchObject({
      'quenderwick-items-v1': [sov(1)],
      'quenderwick-pw-hash-v1': 'yhvold',
      'quenderwick-metric-history-v1': [expect.objectContaining({ pct: expect.any(Number) })],
    });

    files.saveJsonFile.mockResolvedValue('');
    await act(async () => {
      fireEvent.click(screen.getByTitle(backupButtonTitle));
      await Promise.resolve();
    });
    await waitFor(() => expect(texts('.import-notice')).toEqual([]));
    expect(files.saveCsvFile).toHaveBeenCalledTimes(1);
  });
});
