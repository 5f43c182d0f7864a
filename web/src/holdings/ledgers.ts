// The three holdings ledgers: records, storage, adding, totals and the display
// order. Everything but load and save is pure and returns new lists.
import { isRecord, readStored, readStoredJson, writeRecordJson, writeStoredJson } from '../shared/storage';
import { isFiniteNumber } from '../shared/numbers';
import { sovereignFineGrams } from '../shared/units';
import { fineGramsOf, goldOtherCoinTypes, silverCoinTypes, typeLabelOf, type CoinTypeTable } from '../domain/coin-types';

export type LedgerId = 'sov' | 'goldOther' | 'silver';

/** Always taken in this order: tabs, totals, backups, the CSV. */
export const ledgerIds: readonly LedgerId[] = ['sov', 'goldOther', 'silver'];

export const ledgerTitles: Readonly<Record<LedgerId, string>> = {
  sov: 'Gold Sovereigns',
  goldOther: 'Gold Other',
  silver: 'Silver',
};

export const ledgerStorageKeys: Readonly<Record<LedgerId, string>> = {
  sov: 'merovale-sov-items-v1',
  goldOther: 'merovale-goldother-items-v1',
  silver: 'merovale-silver-items-v1',
};

export const ledgerSortStorageKey = 'merovale-ledger-sort-v1';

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

export interface LedgerTotals {
  count: number;
  costGbp: number;
  fineGrams: number;
  /** Null while the ledger's per-gram price is unknown. */
  intrinsicGbp: number | null;
}

export type LedgerSortKey = 'date' | 'cost';
export type SortDir = 'asc' | 'desc';

export interface LedgerSort {
  key: LedgerSortKey;
  dir: SortDir;
}

export const defaultLedgerSort: LedgerSort = { key: 'date', dir: 'desc' };

export type LedgerTab = LedgerId | 'all';

export interface LedgerRow {
  ledger: LedgerId;
  item: HoldingItem;
}

/** The add form's field texts. */
export interface AddUnitsForm {
  date: string;
  price: string;
  quantity: string;
  type: string;
  grams: string;
  source: string;
}

/** Every unit becomes a row and a stored record, so one add is bounded. */
export const maxUnitsPerAdd = 1000;

export const tooManyUnitsMessage = `At most ${maxUnitsPerAdd} units can be added at once — check the quantity.`;

/**
 * `added`: the ledgers with the new units appended (save that ledger).
 * `refused`: nothing changed; `message` is null for the silent refusals
 * (unusable price or custom grams) and set for a quantity out of bounds.
 */
export type AddUnitsOutcome =
  { kind: 'added'; ledgers: Ledgers; ledger: LedgerId; units: HoldingItem[] } | { kind: 'refused'; message: string | null };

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

/** The stored ledger, valid items only, ids made unique; empty on any failure. */
export function loadLedger(ledger: LedgerId): HoldingItem[] {
  return readLedger(ledger).items;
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

// ------------------------------------------------------ grams, labels, dates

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

/** Today's UTC date, "YYYY-MM-DD". */
export function todayUtcDate(now: number = Date.now()): string {
  return new Date(now).toISOString().slice(0, 10);
}

/**
 * Today's date in the device's time zone, "YYYY-MM-DD": the day on the user's
 * calendar, which the add form takes when no date was chosen (the UTC date is
 * still yesterday after local midnight in summer time).
 */
export function todayLocalDate(now: number = Date.now()): string {
  const d = new Date(now);
  const two = (n: number) => String(n).padStart(2, '0');
  return `${d.getFullYear()}-${two(d.getMonth() + 1)}-${two(d.getDate())}`;
}

/** DD/MM/YYYY from the date's UTC parts; "" stays "", unreadable text is returned as it is. */
export function formatUkDate(date: unknown): string {
  if (typeof date !== 'string') return '';
  if (date === '') return '';
  const ms = Date.parse(date);
  if (Number.isNaN(ms)) return date;
  const d = new Date(ms);
  const two = (n: number) => String(n).padStart(2, '0');
  return `${two(d.getUTCDate())}/${two(d.getUTCMonth() + 1)}/${d.getUTCFullYear()}`;
}

// ------------------------------------------------------------------ editing

export function addHoldingUnits(ledgers: Ledgers, ledger: LedgerId, form: AddUnitsForm, now: number): AddUnitsOutcome {
  const price = parseFloat(form.price);
  if (!Number.isFinite(price) || price <= 0) return { kind: 'refused', message: null };

  const quantityRead = parseFloat(form.quantity);
  const quantity = Number.isNaN(quantityRead) || quantityRead < 1 ? 1 : Math.floor(quantityRead);
  if (quantity > maxUnitsPerAdd) return { kind: 'refused', message: tooManyUnitsMessage };

  let grams: number | null = null;
  if (ledger !== 'sov' && form.type === 'custom') {
    grams = parseFloat(form.grams);
    if (!Number.isFinite(grams) || grams <= 0) return { kind: 'refused', message: null };
  }

  const date = form.date.trim() === '' ? todayUtcDate(now) : form.date;
  const source = form.source.trim();
  const existing = ledgers[ledger];
  const taken = new Set(existing.map((item) => item.id));
  const units: HoldingItem[] = [];
  let lastId = -Infinity;
  for (let i = 0; i < quantity; i += 1) {
    // now + i, unless an add a moment ago already used that id.
    let id = Math.max(now + i, lastId + 1);
    while (taken.has(id)) id += 1;
    taken.add(id);
    lastId = id;
    units.push(ledger === 'sov' ? { id, date, price, type: 'sov', source } : { id, date, price, type: form.type, grams, source });
  }
  return { kind: 'added', ledgers: { ...ledgers, [ledger]: [...existing, ...units] }, ledger, units };
}

export function deleteHoldingItem(ledgers: Ledgers, ledger: LedgerId, id: number): Ledgers {
  return { ...ledgers, [ledger]: ledgers[ledger].filter((item) => item.id !== id) };
}

/** Sets `source` exactly as typed; an item without one gets it as its last field. */
export function editItemSource(ledgers: Ledgers, ledger: LedgerId, id: number, source: string): Ledgers {
  return {
    ...ledgers,
    [ledger]: ledgers[ledger].map((item) => (item.id === id ? { ...item, source } : item)),
  };
}

// ------------------------------------------------------------------- totals

export function sovereignTotals(items: readonly HoldingItem[], goldPerG: number | null | undefined): LedgerTotals {
  const fineGrams = items.length * sovereignFineGrams;
  return {
    count: items.length,
    costGbp: sumPrices(items),
    fineGrams,
    intrinsicGbp: isFiniteNumber(goldPerG) ? fineGrams * goldPerG : null,
  };
}

export function ledgerTotals(items: readonly HoldingItem[], table: CoinTypeTable, perG: number | null | undefined): LedgerTotals {
  const fineGrams = items.reduce((sum, item) => sum + itemFineGrams(item, table), 0);
  return {
    count: items.length,
    costGbp: sumPrices(items),
    fineGrams,
    intrinsicGbp: isFiniteNumber(perG) ? fineGrams * perG : null,
  };
}

/** The three ledgers' totals, in ledger order. */
export function allLedgerTotals(
  ledgers: Ledgers,
  goldPerG: number | null | undefined,
  silverPerG: number | null | undefined,
): [LedgerTotals, LedgerTotals, LedgerTotals] {
  return [
    sovereignTotals(ledgers.sov, goldPerG),
    ledgerTotals(ledgers.goldOther, goldOtherCoinTypes, goldPerG),
    ledgerTotals(ledgers.silver, silverCoinTypes, silverPerG),
  ];
}

/** Total cost, and total intrinsic only when every ledger's is known (even an empty one's). */
export function holdingsTotals(totals: readonly LedgerTotals[]): { costGbp: number; intrinsicGbp: number | null } {
  const costGbp = totals.reduce((sum, t) => sum + t.costGbp, 0);
  const known = totals.every((t) => t.intrinsicGbp !== null);
  return {
    costGbp,
    intrinsicGbp: known ? totals.reduce((sum, t) => sum + (t.intrinsicGbp ?? 0), 0) : null,
  };
}

/** (intrinsic - cost) / cost x 100; none without cost or while a held metal's price is unknown. */
export function overallMetricPct(totals: readonly LedgerTotals[]): number | null {
  const cost = totals.reduce((sum, t) => sum + t.costGbp, 0);
  if (!(cost > 0)) return null;
  if (totals.some((t) => t.count > 0 && t.intrinsicGbp === null)) return null;
  const intrinsic = totals.reduce((sum, t) => sum + (t.intrinsicGbp ?? 0), 0);
  return ((intrinsic - cost) / cost) * 100;
}

// ------------------------------------------------------------------ sorting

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

/** The same key reverses the direction; another key starts descending. */
export function toggleLedgerSort(current: LedgerSort, key: LedgerSortKey): LedgerSort {
  if (current.key === key) return { key, dir: current.dir === 'asc' ? 'desc' : 'asc' };
  return { key, dir: 'desc' };
}

/** Purchase date as epoch ms ("YYYY-MM-DD" reads as UTC midnight); null when it does not read. */
export function purchaseDateMs(item: HoldingItem): number | null {
  const ms = typeof item.date === 'string' ? Date.parse(item.date) : NaN;
  return Number.isNaN(ms) ? null : ms;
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

export function sortLedgerItems(items: readonly HoldingItem[], order: LedgerSort): HoldingItem[] {
  return sortedBy(items, (item) => item, order);
}

export function ledgerRows(ledgers: Ledgers, order: LedgerSort, tab: LedgerTab): LedgerRow[] {
  const ids = tab === 'all' ? ledgerIds : [tab];
  const rows = ids.flatMap((ledger) => ledgers[ledger].map((item) => ({ ledger, item })));
  return sortedBy(rows, (row) => row.item, order);
}

// ------------------------------------------------------------------ helpers

function sumPrices(items: readonly HoldingItem[]): number {
  return items.reduce((sum, item) => sum + item.price, 0);
}
