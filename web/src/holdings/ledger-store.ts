// The ledgers and their display order in local storage: read with their
// defaults filled in, written whole.
import { isRecord, readStored, readStoredJson, writeRecordJson, writeStoredJson } from '../shared/storage';
import { defaultLedgerSort, type LedgerSort } from './ledger-order';
import { ledgerIds, validHoldingItems, withUniqueIds, type HoldingItem, type LedgerId, type Ledgers } from './ledgers';

export const ledgerStorageKeys: Readonly<Record<LedgerId, string>> = {
  sov: 'merovale-sov-items-v1',
  goldOther: 'merovale-goldother-items-v1',
  silver: 'merovale-silver-items-v1',
};

export const ledgerSortStorageKey = 'merovale-ledger-sort-v1';

/**
 * A stored ledger as read: its valid items, ids made unique, and whether the
 * stored text was unreadable (not JSON, not a list, or a list of which no
 * element is an item). An unreadable ledger holds no item the card can show,
 * but it is not known to be empty: it may be the user's holdings damaged, so
 * nothing may act on it as on an empty ledger.
 */
export interface StoredLedger {
  items: HoldingItem[];
  unreadable: boolean;
}

export function readLedger(ledger: LedgerId): StoredLedger {
  const text = readStored(ledgerStorageKeys[ledger]);
  if (text === null || text === '') return { items: [], unreadable: false };
  let value: unknown;
  try {
    value = JSON.parse(text);
  } catch {
    return { items: [], unreadable: true };
  }
  if (!Array.isArray(value)) return { items: [], unreadable: true };
  const items = validHoldingItems(value);
  return { items: [...withUniqueIds(items)], unreadable: items.length === 0 && value.length > 0 };
}

/** The three stored ledgers, and the ids of those whose stored text was unreadable. */
export function readLedgers(): { ledgers: Ledgers; unreadable: LedgerId[] } {
  const read = ledgerIds.map(readLedger);
  return {
    ledgers: { sov: read[0].items, goldOther: read[1].items, silver: read[2].items },
    unreadable: ledgerIds.filter((_, i) => read[i].unreadable),
  };
}

/** Writes the whole ledger; false (and the not-kept signal raised) when storage refused it. */
export function saveLedger(ledger: LedgerId, items: readonly HoldingItem[]): boolean {
  return writeRecordJson(ledgerStorageKeys[ledger], items);
}
export function loadLedgerSort(): LedgerSort {
  const stored = readStoredJson(ledgerSortStorageKey);
  if (!isRecord(stored)) return defaultLedgerSort;
  const { key, dir } = stored;
  if ((key !== 'date' && key !== 'cost') || (dir !== 'asc' && dir !== 'desc')) return defaultLedgerSort;
  return stored as unknown as LedgerSort;
}

export function saveLedgerSort(order: LedgerSort): void {
  writeStoredJson(ledgerSortStorageKey, order);
}
