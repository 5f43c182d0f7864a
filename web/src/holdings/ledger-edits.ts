// Changes to the ledgers: adding units from the add form, deleting one item,
// editing one item's source. Each returns new lists; the caller saves.
import { localDateKey } from '../shared/dates';
import type { HoldingItem, LedgerId, Ledgers } from './ledgers';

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

  const date = form.date.trim() === '' ? localDateKey(now) : form.date;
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
