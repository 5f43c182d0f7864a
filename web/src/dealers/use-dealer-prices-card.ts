// The Dealers card's state: the changes to the dashboard's list of rows (each
// stored as it lands), the checks, the add form and the one manual-price or
// alarm field open per row, with what a row's buttons do.
import { useCallback, useEffect, useRef, useState, type Dispatch, type SetStateAction } from 'react';
import type { Metal } from '../shared/units';
import { sortDealerRowsForDisplay } from './dealer-checks';
import { amountFieldText, dealerMoney, type DealerMoney } from './dealer-money';
import {
  addDealerRow,
  applyAutoFavourite,
  applyDealerPrice,
  clearAlarmTarget,
  dismissAlarm,
  saveDealerRows,
  setAlarmTarget,
  toggleFavourite,
  type AddDealerForm,
  type DealerRow,
} from '../domain/dealer-rows';
import { useDealerChecks, type DealerChecks, type DealerRowsChange } from './use-dealer-checks';

export interface DealerPricesCardInputs {
  goldGbpPerG: number | null;
  silverGbpPerG: number | null;
  gbpToApp: number | null;
  currency: string;
  items: readonly DealerRow[];
  setItems: Dispatch<SetStateAction<readonly DealerRow[]>>;
}

/** A row's open manual-price or alarm field and what is typed in it. */
export interface OpenForm {
  id: number;
  text: string;
}

/** What the buttons and fields of a row do; one object for every row of the card. */
export interface DealerRowActions {
  check(row: DealerRow): void;
  star(row: DealerRow): void;
  dismissAlarm(row: DealerRow): void;
  toggleManual(row: DealerRow): void;
  typeManual(row: DealerRow, text: string): void;
  setManual(): void;
  toggleAlarm(row: DealerRow): void;
  typeAlarm(row: DealerRow, text: string): void;
  setAlarm(): void;
  clearAlarm(row: DealerRow): void;
  remove(row: DealerRow): void;
}

export interface DealerPricesCardState {
  /** The rows in the order shown: cheapest first. */
  rows: readonly DealerRow[];
  money: DealerMoney;
  checks: DealerChecks;
  /** The last write of the list was refused. */
  notKept: boolean;
  perGram(metal: Metal): number | null;
  manualFor(id: number): OpenForm | null;
  alarmFor(id: number): OpenForm | null;
  actions: DealerRowActions;
  addForm: AddDealerForm;
  setAddForm: Dispatch<SetStateAction<AddDealerForm>>;
  add(): void;
}

/**
 * Changes to the list go through here: each is applied to the list current at
 * that moment, and the list the dashboard then holds is what gets stored, so a
 * change never overwrites one that landed just before it.
 */
function useDealerRowsStore(items: readonly DealerRow[], setItems: DealerPricesCardInputs['setItems']) {
  const [notKept, setNotKept] = useState(false);
  const unsaved = useRef(false);
  const mounted = useRef(false);
  useEffect(() => {
    mounted.current = true;
    return () => {
      mounted.current = false;
    };
  }, []);
  const update = useCallback(
    (change: DealerRowsChange) => {
      if (mounted.current) {
        unsaved.current = true;
        setItems(change);
        return;
      }
      // A check that outlived the card: the effect below is gone with it, so
      // the list is stored as the change lands.
      setItems((rows) => {
        const next = change(rows);
        if (next !== rows) saveDealerRows(next);
        return next;
      });
    },
    [setItems],
  );
  useEffect(() => {
    if (!unsaved.current) return;
    unsaved.current = false;
    setNotKept(!saveDealerRows(items));
  }, [items]);
  const commitDealerRows = useCallback((change: DealerRowsChange) => update((rows) => applyAutoFavourite(change(rows))), [update]);
  return { update, commitDealerRows, notKept };
}

const emptyAddForm = (): AddDealerForm => ({ label: '', url: '', metal: 'gold', type: 'sov', grams: '' });

export function useDealerPricesCard(inputs: DealerPricesCardInputs): DealerPricesCardState {
  const { goldGbpPerG, silverGbpPerG, gbpToApp, currency, items, setItems } = inputs;
  const { update, commitDealerRows, notKept } = useDealerRowsStore(items, setItems);
  const checks = useDealerChecks({ items, update, goldGbpPerG, silverGbpPerG });
  const [addForm, setAddForm] = useState(emptyAddForm);
  const [manual, setManual] = useState<OpenForm | null>(null);
  const [alarm, setAlarm] = useState<OpenForm | null>(null);
  const money = dealerMoney(gbpToApp, currency);

  const changeRow = (id: number, change: (row: DealerRow) => DealerRow) =>
    commitDealerRows((rows) => rows.map((row) => (row.id === id ? change(row) : row)));

  const add = () => {
    const next = addDealerRow(items, addForm, Date.now());
    if (next === items) return;
    const added = next[next.length - 1];
    commitDealerRows((rows) => (rows.some((row) => row.id === added.id) ? rows : [...rows, added]));
    setAddForm((form) => ({ ...form, label: '', url: '', grams: '' }));
  };

  const actions: DealerRowActions = {
    check: (row) => void checks.checkDealerRow(row),
    star: (row) => commitDealerRows((rows) => toggleFavourite(rows, row.id)),
    dismissAlarm: (row) => changeRow(row.id, dismissAlarm),
    toggleManual: (row) => setManual((form) => (form?.id === row.id ? null : { id: row.id, text: '' })),
    typeManual: (row, text) => setManual({ id: row.id, text }),
    setManual: () => {
      if (!manual) return;
      const gbp = money.typedToGbp(manual.text);
      if (gbp === null) return;
      changeRow(manual.id, (row) => applyDealerPrice(row, { gbp, at: Date.now(), method: 'manual' }));
      checks.clearRowMessage(manual.id);
      setManual(null);
    },
    toggleAlarm: (row) =>
      setAlarm((form) =>
        form?.id === row.id ? null : { id: row.id, text: row.alertGbp === null ? '' : amountFieldText(money.shown(row.alertGbp)) },
      ),
    typeAlarm: (row, text) => setAlarm({ id: row.id, text }),
    setAlarm: () => {
      if (!alarm) return;
      const gbp = money.typedToGbp(alarm.text);
      if (gbp === null) return;
      changeRow(alarm.id, (row) => setAlarmTarget(row, gbp));
      setAlarm(null);
    },
    clearAlarm: (row) => {
      changeRow(row.id, clearAlarmTarget);
      setAlarm(null);
    },
    remove: (row) => {
      commitDealerRows((rows) => rows.filter((r) => r.id !== row.id));
      setManual((form) => (form?.id === row.id ? null : form));
      setAlarm((form) => (form?.id === row.id ? null : form));
    },
  };

  return {
    rows: sortDealerRowsForDisplay(items),
    money,
    checks,
    notKept,
    perGram: (metal) => (metal === 'gold' ? goldGbpPerG : silverGbpPerG),
    manualFor: (id) => (manual?.id === id ? manual : null),
    alarmFor: (id) => (alarm?.id === id ? alarm : null),
    actions,
    addForm,
    setAddForm,
    add,
  };
}
