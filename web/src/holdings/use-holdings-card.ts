// The holdings card's state: the lock, the three ledgers (held only here while
// the card exists), the add form, the tab and the sort order, with every
// change written to storage in the same step.
import { useCallback, useEffect, useMemo, useRef, useState } from 'react';
import { subscribeRecordNotKept } from '../shared/storage';
import { stackEntries, type StackEntry } from './coin-stack';
import {
  addHoldingUnits,
  allLedgerTotals,
  deleteHoldingItem,
  editItemSource,
  holdingsTotals,
  ledgerIds,
  ledgerRows,
  ledgerStorageKeys,
  loadLedgerSort,
  overallMetricPct,
  readLedgers,
  saveLedger,
  saveLedgerSort,
  todayLocalDate,
  toggleLedgerSort,
  withUniqueIds,
  type LedgerId,
  type LedgerRow,
  type LedgerSort,
  type LedgerSortKey,
  type LedgerTab,
  type LedgerTotals,
  type Ledgers,
} from './ledgers';
import { loadPinHash, lockPin, lockedPin, pinStorageKey, savePinHash, submitPin, typePin, type PinLock } from './pin';

/** The records whose refused writes the card reports while it exists. */
export const holdingsRecordKeys: readonly string[] = [...ledgerIds.map((id) => ledgerStorageKeys[id]), pinStorageKey];

export interface AddFormFields {
  /** The chosen date; null while none is chosen, so an add takes the day it happens on. */
  date: string | null;
  price: string;
  quantity: string;
  type: string;
  grams: string;
  source: string;
}

const initialForm: AddFormFields = { date: null, price: '', quantity: '1', type: 'full', grams: '', source: '' };

export interface HoldingsCardInputs {
  goldPerG: number | null;
  silverPerG: number | null;
  currency: string;
}

export interface HoldingsCard {
  currency: string;
  pin: PinLock;
  /** Read from storage at every draw, so a hash written elsewhere takes effect at once. */
  pinSet: boolean;
  /** True while a change to the holdings' records could not be stored. */
  notKept: boolean;
  /**
   * The ledgers whose stored text could not be read, in ledger order. Each is
   * shown empty but left as stored until the user changes it; while any is,
   * the overall percentage is unknown.
   */
  unreadableLedgers: readonly LedgerId[];
  tab: LedgerTab;
  ledgers: Ledgers;
  totals: readonly [LedgerTotals, LedgerTotals, LedgerTotals];
  totalCost: number;
  totalIntrinsic: number | null;
  overallPct: number | null;
  itemCount: number;
  rows: readonly LedgerRow[];
  stack: readonly StackEntry[];
  sort: LedgerSort;
  form: AddFormFields;
  /** Why the last add was refused, when the refusal says so (a quantity out of bounds). */
  addMessage: string | null;

  typePin(text: string): void;
  submitPin(): void;
  lock(): void;
  selectLedgerTab(tab: LedgerTab): void;
  changeForm(change: Partial<AddFormFields>): void;
  add(): void;
  deleteItem(ledger: LedgerId, id: number): void;
  editSource(ledger: LedgerId, id: number, source: string): void;
  toggleSort(key: LedgerSortKey): void;
  /**
   * Takes a whole new set of ledgers (a restore), with duplicate ids within a
   * ledger renumbered, and saves the three in order; false when one was not kept.
   */
  replaceLedgers(next: Ledgers): boolean;
}

/** Keys of the holdings' records whose last write failed; cleared by a later write that was kept. */
function useNotKeptKeys(): [ReadonlySet<string>, (key: string, kept: boolean) => void] {
  const [failed, setFailed] = useState<ReadonlySet<string>>(() => new Set());
  const note = useCallback((key: string, kept: boolean) => {
    setFailed((prev) => {
      if (prev.has(key) !== kept) return prev;
      const next = new Set(prev);
      if (kept) next.delete(key);
      else next.add(key);
      return next;
    });
  }, []);
  // Also hears writes made by the card's other features.
  useEffect(() => subscribeRecordNotKept((key) => holdingsRecordKeys.includes(key) && note(key, false)), [note]);
  return [failed, note];
}

export function useHoldingsCard({ goldPerG, silverPerG, currency }: HoldingsCardInputs): HoldingsCard {
  const [lock, setLock] = useState<PinLock>(lockedPin);
  const [tab, setTab] = useState<LedgerTab>('sov');
  const [stored] = useState(readLedgers);
  const [ledgers, setLedgers] = useState<Ledgers>(stored.ledgers);
  const [unreadableLedgers, setUnreadableLedgers] = useState<readonly LedgerId[]>(stored.unreadable);
  const [sort, setSort] = useState<LedgerSort>(loadLedgerSort);
  const [form, setForm] = useState<AddFormFields>(initialForm);
  const [addMessage, setAddMessage] = useState<string | null>(null);
  const [notKeptKeys, noteKept] = useNotKeptKeys();

  // The rows' handlers stay the same functions across renders, so the list is
  // not redrawn while the user types in the add form; they read the latest
  // ledgers from here.
  const ledgersRef = useRef(ledgers);
  const unreadableRef = useRef(unreadableLedgers);
  const commit = useCallback(
    (next: Ledgers, changed: readonly LedgerId[]): boolean => {
      ledgersRef.current = next;
      setLedgers(next);
      let allKept = true;
      for (const ledger of changed) {
        // Still empty, an unreadable ledger has not been changed: its stored text stays.
        if (unreadableRef.current.includes(ledger) && next[ledger].length === 0) continue;
        const kept = saveLedger(ledger, next[ledger]);
        noteKept(ledgerStorageKeys[ledger], kept);
        allKept &&= kept;
        if (unreadableRef.current.includes(ledger)) {
          unreadableRef.current = unreadableRef.current.filter((id) => id !== ledger);
          setUnreadableLedgers(unreadableRef.current);
        }
      }
      return allKept;
    },
    [noteKept],
  );

  const totals = useMemo(() => allLedgerTotals(ledgers, goldPerG, silverPerG), [ledgers, goldPerG, silverPerG]);
  const { costGbp: totalCost, intrinsicGbp: totalIntrinsic } = useMemo(() => holdingsTotals(totals), [totals]);
  const overallPct = useMemo(() => (unreadableLedgers.length > 0 ? null : overallMetricPct(totals)), [totals, unreadableLedgers]);
  const rows = useMemo(() => ledgerRows(ledgers, sort, tab), [ledgers, sort, tab]);
  const stack = useMemo(() => stackEntries(ledgers), [ledgers]);
  const itemCount = ledgers.sov.length + ledgers.goldOther.length + ledgers.silver.length;

  const submit = () => {
    const save = (hash: string) => {
      const kept = savePinHash(hash);
      noteKept(pinStorageKey, kept);
      return kept;
    };
    setLock(submitPin(lock, loadPinHash(), save));
  };

  const selectLedgerTab = (next: LedgerTab) => {
    setTab(next);
    setForm((f) => ({
      ...f,
      type: next === 'silver' ? 'britannia' : next === 'all' ? f.type : 'full',
      grams: '',
    }));
  };

  const add = () => {
    if (tab === 'all') return;
    const now = Date.now();
    const outcome = addHoldingUnits(ledgersRef.current, tab, { ...form, date: form.date ?? todayLocalDate(now) }, now);
    if (outcome.kind === 'refused') {
      setAddMessage(outcome.message);
      return;
    }
    setAddMessage(null);
    commit(outcome.ledgers, [outcome.ledger]);
    setForm((f) => ({ ...f, price: '', source: '', quantity: '1' }));
  };

  const deleteItem = useCallback(
    (ledger: LedgerId, id: number) => commit(deleteHoldingItem(ledgersRef.current, ledger, id), [ledger]),
    [commit],
  );
  const editSource = useCallback(
    (ledger: LedgerId, id: number, source: string) => commit(editItemSource(ledgersRef.current, ledger, id, source), [ledger]),
    [commit],
  );

  const toggleSort = (key: LedgerSortKey) => {
    const next = toggleLedgerSort(sort, key);
    setSort(next);
    saveLedgerSort(next);
  };

  return {
    currency,
    pin: lock,
    pinSet: loadPinHash() !== null,
    notKept: notKeptKeys.size > 0,
    unreadableLedgers,
    tab,
    ledgers,
    totals,
    totalCost,
    totalIntrinsic,
    overallPct,
    itemCount,
    rows,
    stack,
    sort,
    form,
    addMessage,
    typePin: (text) => setLock((l) => typePin(l, text)),
    submitPin: submit,
    lock: () => setLock(lockPin),
    selectLedgerTab,
    changeForm: (change) => setForm((f) => ({ ...f, ...change })),
    add,
    deleteItem,
    editSource,
    toggleSort,
    // Delete and edit act on every item with an id, so whatever comes in gets unique ones.
    replaceLedgers: (next) =>
      commit({ sov: withUniqueIds(next.sov), goldOther: withUniqueIds(next.goldOther), silver: withUniqueIds(next.silver) }, ledgerIds),
  };
}
