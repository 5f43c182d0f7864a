// The add form of a ledger tab: one add makes one item per unit bought.
import type { KeyboardEvent } from 'react';
import { currencySymbol } from '../domain/currencies';
import { customGramsAdvice } from './holdings-labels';
import { localDateKey } from '../shared/dates';
import { ledgerCoinTypes } from './ledgers';
import type { HoldingsCard } from './use-holdings-card';

export function HoldingsAddForm({ card }: { card: HoldingsCard }) {
  const { form, changeForm } = card;
  const types = ledgerCoinTypes(card.tab);
  const addOnEnter = (e: KeyboardEvent) => {
    if (e.key === 'Enter') card.add();
  };
  return (
    <>
      <div className="add-row">
        <input
          type="date"
          className="add-date"
          aria-label="Purchase date"
          // Until a date is chosen the field follows today, so an add after midnight takes the new day.
          value={form.date ?? localDateKey()}
          onChange={(e) => changeForm({ date: e.target.value === '' ? null : e.target.value })}
        />
        {types && (
          <select aria-label="Type" value={form.type} onChange={(e) => changeForm({ type: e.target.value })}>
            {Object.entries(types).map(([id, info]) => (
              <option key={id} value={id}>
                {info.label}
              </option>
            ))}
          </select>
        )}
        {types && form.type === 'custom' && (
          <input
            type="number"
            className="add-num"
            placeholder="g fine"
            title={customGramsAdvice}
            value={form.grams}
            onChange={(e) => changeForm({ grams: e.target.value })}
          />
        )}
        <input
          type="number"
          className="add-num"
          placeholder={`${currencySymbol(card.currency)} paid`}
          value={form.price}
          onChange={(e) => changeForm({ price: e.target.value })}
          onKeyDown={addOnEnter}
        />
        <input
          type="number"
          className="add-qty"
          min={1}
          title="Quantity"
          value={form.quantity}
          onChange={(e) => changeForm({ quantity: e.target.value })}
        />
        {/* The "+" goes with the dealer field when the form wraps. */}
        <span className="add-end">
          <input
            type="text"
            className="add-source"
            spellCheck={false}
            placeholder="dealer"
            title="Who you bought from — shown on the row and in the CSV export"
            value={form.source}
            onChange={(e) => changeForm({ source: e.target.value })}
            onKeyDown={addOnEnter}
          />
          <button type="button" className="restore-btn add-btn" aria-label="Add" onClick={card.add}>
            +
          </button>
        </span>
      </div>
      {card.addMessage !== null && <div className="pin-error">{card.addMessage}</div>}
    </>
  );
}
