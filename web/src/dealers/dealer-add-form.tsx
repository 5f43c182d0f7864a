// The Dealers card's add form for a new tracked product page.
import type { Dispatch, SetStateAction } from 'react';
import type { Metal } from '../shared/units';
import { coinTypesForMetal, type AddDealerForm } from '../domain/dealer-rows';

/** The add form: name, metal, type (fine grams for a custom one) and the product page. */
export function DealerAddForm({
  form,
  onChange,
  onAdd,
}: {
  form: AddDealerForm;
  onChange: Dispatch<SetStateAction<AddDealerForm>>;
  onAdd: () => void;
}) {
  const types = coinTypesForMetal(form.metal);
  const set = (change: Partial<AddDealerForm>) => onChange((f) => ({ ...f, ...change }));
  return (
    <>
      <div className="add-row">
        <input
          type="text"
          className="dealer-label-input"
          placeholder="Name, e.g. Chards Sovereign"
          aria-label="Product name"
          spellCheck={false}
          value={form.label}
          onChange={(e) => set({ label: e.target.value })}
        />
        <select
          aria-label="Metal"
          value={form.metal}
          onChange={(e) => {
            const metal = e.target.value as Metal;
            set({ metal, type: Object.keys(coinTypesForMetal(metal))[0], grams: '' });
          }}
        >
          <option value="gold">Gold</option>
          <option value="silver">Silver</option>
        </select>
        <select aria-label="Type" value={form.type} onChange={(e) => set({ type: e.target.value })}>
          {Object.entries(types).map(([id, info]) => (
            <option key={id} value={id}>
              {info.label}
            </option>
          ))}
        </select>
        {form.type === 'custom' && (
          <input
            type="number"
            className="add-num"
            placeholder="g fine"
            title="Fine metal content in grams — not the coin's gross weight"
            aria-label="Fine grams"
            value={form.grams}
            onChange={(e) => set({ grams: e.target.value })}
          />
        )}
      </div>
      <div className="add-row dealer-url-row">
        <input
          type="url"
          className="dealer-url"
          placeholder="https://… product page"
          aria-label="Product page address"
          spellCheck={false}
          value={form.url}
          onChange={(e) => set({ url: e.target.value })}
          onKeyDown={(e) => {
            if (e.key === 'Enter') onAdd();
          }}
        />
        <button type="button" className="restore-btn add-btn" title="Add" onClick={onAdd}>
          +
        </button>
      </div>
    </>
  );
}
