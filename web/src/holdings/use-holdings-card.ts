// The holdings card's state: the lock, the three ledgers (held only here while
// the card exists), the add form, the tab and the sort order, with every
// change written to storage in the same step.
import { useCallback, useEffect, useMemo, useRef, useState } from 'react';
import { subscribeRecordNotKept } from '../shared/storage';
import { stackEntries, type StackEntry } from './coin-stack';
import {
  initialHoldingsCardState,
  ledgersToWrite,
  reduceHoldingsCard,
  type AddFormFields,
  type HoldingsCardAction,
} from './holdings-card-state';
import { addHoldingUnits, deleteHoldingItem, editItemSource } from './ledger-edits';
import { ledgerRows, toggleLedgerSort, type LedgerSort, type LedgerSortKey } from './ledger-order';
import { ledgerStorageKeys, loadLedgerSort, readLedgers, saveLedger, saveLedgerSort } from './ledger-store';
import { allLedgerTotals, holdingsTotals, overallMetricPct, type LedgerTotals } from './ledger-totals';
import { localDateKey } from '../shared/dates';
import { ledgerIds, withUniqueIds, type LedgerId, type LedgerRow, type LedgerTab, type Ledgers } from './ledgers';
import { pinStorageKey, type PinLock } from './pin';
import { usePinLock } from './use-pin-lock';

/** The records whose refused writes the card reports while it exists. */
export const holdingsRecordKeys: readonly string[] = [...ledgerIds.map((id) => ledgerStorageKeys[id]), pinStorageKey];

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
  const [state, setState] = useState(() => initialHoldingsCardState(readLedgers(), loadLedgerSort()));
  const [notKeptKeys, noteKept] = useNotKeptKeys();
  const lock = usePinLock(noteKept);

  // The rows' handlers stay the same functions across renders, so the list is
  // not redrawn while the user types in the add form; they read the latest
  // state from here, which every change updates at once.
  const latest = useRef(state);
  const apply = useCallback((action: HoldingsCardAction) => {
    latest.current = reduceHoldingsCard(latest.current, action);
    setState(latest.current);
  }, []);
  const commit = useCallback(
    (next: Ledgers, changed: readonly LedgerId[]): boolean => {
      const written = ledgersToWrite(latest.current, next, changed);
      let allKept = true;
      for (const ledger of written) {
        const kept = saveLedger(ledger, next[ledger]);
        noteKept(ledgerStorageKeys[ledger], kept);
        allKept &&= kept;
      }
      apply({ type: 'ledgersChanged', ledgers: next, written });
      return allKept;
    },
    [apply, noteKept],
  );

  const { ledgers, unreadable, sort, tab, form } = state;
  const totals = useMemo(() => allLedgerTotals(ledgers, goldPerG, silverPerG), [ledgers, goldPerG, silverPerG]);
  const { costGbp: totalCost, intrinsicGbp: totalIntrinsic } = useMemo(() => holdingsTotals(totals), [totals]);
  const overallPct = useMemo(() => (unreadable.length > 0 ? null : overallMetricPct(totals)), [totals, unreadable]);
  // The list and the stack picture are drawn only on the unlocked face, so a
  // locked card (every start) does not sort or stack its ledgers.
  const unlocked = lock.pin.unlocked;
  const rows = useMemo(() => (unlocked ? ledgerRows(ledgers, sort, tab) : []), [unlocked, ledgers, sort, tab]);
  const stack = useMemo(() => (unlocked ? stackEntries(ledgers) : []), [unlocked, ledgers]);
  const itemCount = ledgers.sov.length + ledgers.goldOther.length + ledgers.silver.length;

  const add = () => {
    const { tab: ledger, form: fields } = latest.current;
    if (ledger === 'all') return;
    const now = Date.now();
    const outcome = addHoldingUnits(latest.current.ledgers, ledger, { ...fields, date: fields.date ?? localDateKey(now) }, now);
    if (outcome.kind === 'refused') {
      apply({ type: 'addRefused', message: outcome.message });
      return;
    }
    commit(outcome.ledgers, [outcome.ledger]);
    apply({ type: 'added' });
  };

  const deleteItem = useCallback(
    (ledger: LedgerId, id: number) => commit(deleteHoldingItem(latest.current.ledgers, ledger, id), [ledger]),
    [commit],
  );
  const editSource = useCallback(
    (ledger: LedgerId, id: number, source: string) => commit(editItemSource(latest.current.ledgers, ledger, id, source), [ledger]),
    [commit],
  );

  const toggleSort = (key: LedgerSortKey) => {
    const next = toggleLedgerSort(latest.current.sort, key);
    apply({ type: 'sorted', sort: next });
    saveLedgerSort(next);
  };

  return {
    currency,
    pin: lock.pin,
    pinSet: lock.pinSet,
    notKept: notKeptKeys.size > 0,
    unreadableLedgers: unreadable,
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
    addMessage: state.addMessage,
    typePin: lock.typePin,
    submitPin: lock.submitPin,
    lock: lock.lock,
    selectLedgerTab: (next) => apply({ type: 'tabSelected', tab: next }),
    changeForm: (change) => apply({ type: 'formChanged', change }),
    add,
    deleteItem,
    editSource,
    toggleSort,
    // Delete and edit act on every item with an id, so whatever comes in gets unique ones.
    replaceLedgers: (next) =>
      commit({ sov: withUniqueIds(next.sov), goldOther: withUniqueIds(next.goldOther), silver: withUniqueIds(next.silver) }, ledgerIds),
  };
}
