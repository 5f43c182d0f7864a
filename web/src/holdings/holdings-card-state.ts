// The holdings card's state as a pure reducer: the ledgers as the card holds
// them, which of them could not be read, the tab, the sort order and the add
// form. The hook that drives it writes to storage; this only folds changes.
import type { LedgerSort } from './ledger-order';
import type { LedgerId, LedgerTab, Ledgers } from './ledgers';

export interface AddFormFields {
  /** The chosen date; null while none is chosen, so an add takes the day it happens on. */
  date: string | null;
  price: string;
  quantity: string;
  type: string;
  grams: string;
  source: string;
}

export const initialForm: AddFormFields = { date: null, price: '', quantity: '1', type: 'full', grams: '', source: '' };

export interface HoldingsCardState {
  tab: LedgerTab;
  ledgers: Ledgers;
  /** Ledgers whose stored text could not be read, in ledger order; shown empty, left as stored until changed. */
  unreadable: readonly LedgerId[];
  sort: LedgerSort;
  form: AddFormFields;
  /** Why the last add was refused, when the refusal says so. */
  addMessage: string | null;
}

export type HoldingsCardAction =
  | { type: 'tabSelected'; tab: LedgerTab }
  | { type: 'formChanged'; change: Partial<AddFormFields> }
  | { type: 'addRefused'; message: string | null }
  /** New ledgers; `written` are those saved, which are no longer unreadable. */
  | { type: 'ledgersChanged'; ledgers: Ledgers; written: readonly LedgerId[] }
  /** An add went in: the amounts are cleared for the next, the date, type and grams stay. */
  | { type: 'added' }
  | { type: 'sorted'; sort: LedgerSort };

export function initialHoldingsCardState(
  stored: { ledgers: Ledgers; unreadable: readonly LedgerId[] },
  sort: LedgerSort,
): HoldingsCardState {
  return { tab: 'sov', ledgers: stored.ledgers, unreadable: stored.unreadable, sort, form: initialForm, addMessage: null };
}

/** Of the changed ledgers, those to write: an unreadable one still empty has not been changed, so its stored text stays. */
export function ledgersToWrite(state: HoldingsCardState, next: Ledgers, changed: readonly LedgerId[]): LedgerId[] {
  return changed.filter((ledger) => !(state.unreadable.includes(ledger) && next[ledger].length === 0));
}

export function reduceHoldingsCard(state: HoldingsCardState, action: HoldingsCardAction): HoldingsCardState {
  switch (action.type) {
    case 'tabSelected': {
      const { tab } = action;
      const type = tab === 'silver' ? 'britannia' : tab === 'all' ? state.form.type : 'full';
      return { ...state, tab, form: { ...state.form, type, grams: '' } };
    }
    case 'formChanged':
      return { ...state, form: { ...state.form, ...action.change } };
    case 'addRefused':
      return { ...state, addMessage: action.message };
    case 'ledgersChanged': {
      const { written } = action;
      const unreadable = written.some((id) => state.unreadable.includes(id))
        ? state.unreadable.filter((id) => !written.includes(id))
        : state.unreadable;
      return { ...state, ledgers: action.ledgers, unreadable };
    }
    case 'added':
      return { ...state, addMessage: null, form: { ...state.form, price: '', source: '', quantity: '1' } };
    case 'sorted':
      return { ...state, sort: action.sort };
  }
}
