// The three holdings ledgers: their ids and titles, the records they hold,
// and what each record says (fine grams, type label, source, purchase date).
// Pure: storage, edits, totals and order are in the ledger-* modules.
import { isRecord } from '../shared/storage';
import { isFiniteNumber } from '../shared/numbers';
import { fineGramsOf, goldOtherCoinTypes, silverCoinTypes, typeLabelOf, type CoinTypeTable } from '../domain/coin-types';

export type LedgerId = 'sov' | 'goldOther' | 'silver';

/** Always taken in this order: tabs, totals, backups, the CSV. */
export const ledgerIds: readonly LedgerId[] = ['sov', 'goldOther', 'silver'];

export const ledgerTitles: Readonly<Record<LedgerId, string>> = {
  sov: 'Gold Sovereigns',
  goldOther: 'Gold Other',
  silver: 'Silver',
};

/**
 * One unit in a ledger. Fields are written in this order; sovereign items have
 * no `grams`. Stored items may carry further fields, kept as they are, and the
 * reader checks only `id` and `price`, so the helpers below tolerate any kind
 * of value in the other fields.
 */
export interface HoldingItem {
  id: number;
  date: string;
  price: number;
  type: string;
  grams?: number | null;
  source: string;
  [field: string]: unknown;
}

export interface Ledgers {
  readonly sov: readonly HoldingItem[];
  readonly goldOther: readonly HoldingItem[];
  readonly silver: readonly HoldingItem[];
}

export type LedgerTab = LedgerId | 'all';

export interface LedgerRow {
  ledger: LedgerId;
  item: HoldingItem;
}

export function ledgerCoinTypes(ledger: LedgerTab): CoinTypeTable | undefined {
  if (ledger === 'goldOther') return goldOtherCoinTypes;
  if (ledger === 'silver') return silverCoinTypes;
  return undefined;
}

// ---------------------------------------------------------------- storage

/** Valid items of a parsed value, in order and unchanged: objects with a finite `id` and `price`. */
export function validHoldingItems(value: unknown): HoldingItem[] {
  if (!Array.isArray(value)) return [];
  return value.filter((entry): entry is HoldingItem => isRecord(entry) && isFiniteNumber(entry.id) && isFiniteNumber(entry.price));
}

/**
 * `incoming` appended to `current` with every id unique: an incoming item whose
 * id is already taken gets the next free number above the largest current id
 * (1 upwards for an empty list), as a merge restore numbers them.
 */
export function appendWithUniqueIds(current: readonly HoldingItem[], incoming: readonly HoldingItem[]): HoldingItem[] {
  const taken = new Set(current.map((item) => item.id));
  let next = current.reduce((max, item) => Math.max(max, item.id), 0) + 1;
  // An absurd stored id would make counting up from it stand still.
  if (!Number.isSafeInteger(next)) next = 1;
  const out = [...current];
  for (const item of incoming) {
    if (!taken.has(item.id)) {
      taken.add(item.id);
      out.push(item);
      continue;
    }
    while (taken.has(next)) next += 1;
    taken.add(next);
    out.push({ ...item, id: next });
  }
  return out;
}

/** The list with duplicate ids renumbered (the same list when there are none). */
export function withUniqueIds(items: readonly HoldingItem[]): readonly HoldingItem[] {
  if (new Set(items.map((item) => item.id)).size === items.length) return items;
  return appendWithUniqueIds([], items);
}

export function itemFineGrams(item: HoldingItem, table: CoinTypeTable): number {
  return fineGramsOf(table, item.type, item.grams);
}

export function itemTypeLabel(item: HoldingItem, table: CoinTypeTable): string {
  return typeLabelOf(table, item.type, item.grams);
}

/** The item's source as text ("" when it has none or holds something else). */
export function itemSourceText(item: HoldingItem): string {
  return typeof item.source === 'string' ? item.source : '';
}
/** Purchase date as epoch ms ("YYYY-MM-DD" reads as UTC midnight); null when it does not read. */
export function purchaseDateMs(item: HoldingItem): number | null {
  const ms = typeof item.date === 'string' ? Date.parse(item.date) : NaN;
  return Number.isNaN(ms) ? null : ms;
}
