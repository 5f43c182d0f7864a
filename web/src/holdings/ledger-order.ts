// The order the ledger list shows: by purchase date or by cost, either way,
// ties broken by id.
import { ledgerIds, purchaseDateMs, type HoldingItem, type LedgerRow, type LedgerTab, type Ledgers } from './ledgers';

export type LedgerSortKey = 'date' | 'cost';
export type SortDir = 'asc' | 'desc';

export interface LedgerSort {
  key: LedgerSortKey;
  dir: SortDir;
}

export const defaultLedgerSort: LedgerSort = { key: 'date', dir: 'desc' };

/** The same key reverses the direction; another key starts descending. */
export function toggleLedgerSort(current: LedgerSort, key: LedgerSortKey): LedgerSort {
  if (current.key === key) return { key, dir: current.dir === 'asc' ? 'desc' : 'asc' };
  return { key, dir: 'desc' };
}

/** Purchase date as epoch ms for sorting; 0 (the oldest) when it does not read. */
export function itemDateMs(item: HoldingItem): number {
  return purchaseDateMs(item) ?? 0;
}

/** The items' sort keys, read once each rather than at every comparison (dates are parsed text). */
function sortedBy<T>(entries: readonly T[], itemOf: (entry: T) => HoldingItem, order: LedgerSort): T[] {
  const keyed = entries.map((entry) => {
    const item = itemOf(entry);
    return { entry, primary: order.key === 'cost' ? item.price : itemDateMs(item), id: item.id };
  });
  const sign = order.dir === 'desc' ? -1 : 1;
  keyed.sort((a, b) => sign * (a.primary !== b.primary ? a.primary - b.primary : a.id - b.id));
  return keyed.map((k) => k.entry);
}

export function ledgerRows(ledgers: Ledgers, order: LedgerSort, tab: LedgerTab): LedgerRow[] {
  const ids = tab === 'all' ? ledgerIds : [tab];
  const rows = ids.flatMap((ledger) => ledgers[ledger].map((item) => ({ ledger, item })));
  return sortedBy(rows, (row) => row.item, order);
}
