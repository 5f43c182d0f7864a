// The Dealers card ("DEALER PRICES"): the tracked product pages cheapest
// first, their premiums, the star, the price alarm, the checks and the add
// form. The list itself belongs to the dashboard; this card makes every
// change to it and stores each one.
import { useCallback, useEffect, useRef, useState, type Dispatch, type ReactNode, type SetStateAction } from 'react';
import { recordNotKeptMessage } from '../shared/storage';
import type { Metal } from '../shared/units';
import { alarmView } from './dealer-alarm';
import { sortDealerRowsForDisplay } from './dealer-checks';
import { dealerMethodLabels, formatReadingTime, isStaleReading, premiumText, urlHostLabel } from './dealer-display';
import { amountFieldText, dealerMoney, type DealerMoney } from './dealer-money';
import {
  addDealerRow,
  applyAutoFavourite,
  applyDealerPrice,
  clearAlarmTarget,
  coinTypesForMetal,
  dealerFineGrams,
  dealerTypeLabel,
  dismissAlarm,
  isAlarmActive,
  premiumPct,
  saveDealerRows,
  setAlarmTarget,
  toggleFavourite,
  type AddDealerForm,
  type DealerRow,
} from './dealer-rows';
import { DealersHelpButton } from './dealers-help-button';
import { useDealerChecks, type DealerChecks, type DealerRowsChange } from './use-dealer-checks';

export interface DealerPricesCardProps {
  goldGbpPerG: number | null;
  silverGbpPerG: number | null;
  gbpToApp: number | null;
  currency: string;
  items: readonly DealerRow[];
  setItems: Dispatch<SetStateAction<readonly DealerRow[]>>;
}

/**
 * Changes to the list go through here: each is applied to the list current at
 * that moment, and the list the dashboard then holds is what gets stored, so a
 * change never overwrites one that landed just before it.
 */
function useDealerRowsStore(items: readonly DealerRow[], setItems: DealerPricesCardProps['setItems']) {
  const [notKept, setNotKept] = useState(false);
  const unsaved = useRef(false);
  const update = useCallback(
    (change: DealerRowsChange) => {
      unsaved.current = true;
      setItems(change);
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

interface OpenForm {
  id: number;
  text: string;
}

export function DealerPricesCard({ goldGbpPerG, silverGbpPerG, gbpToApp, currency, items, setItems }: DealerPricesCardProps) {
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

  const setManualPrice = () => {
    if (!manual) return;
    const gbp = money.typedToGbp(manual.text);
    if (gbp === null) return;
    changeRow(manual.id, (row) => applyDealerPrice(row, { gbp, at: Date.now(), method: 'manual' }));
    checks.clearRowMessage(manual.id);
    setManual(null);
  };

  const setAlarmFromForm = () => {
    if (!alarm) return;
    const gbp = money.typedToGbp(alarm.text);
    if (gbp === null) return;
    changeRow(alarm.id, (row) => setAlarmTarget(row, gbp));
    setAlarm(null);
  };

  const deleteDealerRow = (id: number) => {
    commitDealerRows((rows) => rows.filter((row) => row.id !== id));
    setManual((form) => (form?.id === id ? null : form));
    setAlarm((form) => (form?.id === id ? null : form));
  };

  const perGram = (metal: Metal) => (metal === 'gold' ? goldGbpPerG : silverGbpPerG);
  // Staleness is judged at each draw of the card, so the clock is read here on purpose.
  // eslint-disable-next-line react-hooks/purity
  const now = Date.now();

  return (
    <section className="card card-dealers">
      <div className="ledger-head dealer-head">
        {items.length > 0 && (
          <button
            type="button"
            className="refresh"
            title="Check all dealer prices"
            disabled={checks.checksInFlight.size > 0}
            onClick={() => void checks.checkAllDealerRows()}
          >
            ↻
          </button>
        )}
        <div className="card-label">DEALER PRICES</div>
        <DealersHelpButton />
      </div>
      {notKept && <div className="pin-error">{recordNotKeptMessage}</div>}
      <div className="dealer-list">
        {items.length === 0 ? (
          <div className="pending">Add a dealer product page to track its premium over spot</div>
        ) : (
          sortDealerRowsForDisplay(items).map((row) => (
            <DealerRowItem
              key={row.id}
              row={row}
              money={money}
              gbpPerG={perGram(row.metal)}
              now={now}
              checks={checks}
              manual={manual?.id === row.id ? manual : null}
              alarm={alarm?.id === row.id ? alarm : null}
              onStar={() => commitDealerRows((rows) => toggleFavourite(rows, row.id))}
              onDismiss={() => changeRow(row.id, dismissAlarm)}
              onToggleManual={() => setManual((form) => (form?.id === row.id ? null : { id: row.id, text: '' }))}
              onManualText={(text) => setManual({ id: row.id, text })}
              onManualSet={setManualPrice}
              onToggleAlarm={() =>
                setAlarm((form) =>
                  form?.id === row.id
                    ? null
                    : { id: row.id, text: row.alertGbp === null ? '' : amountFieldText(money.shown(row.alertGbp)) },
                )
              }
              onAlarmText={(text) => setAlarm({ id: row.id, text })}
              onAlarmSet={setAlarmFromForm}
              onAlarmClear={() => {
                changeRow(row.id, clearAlarmTarget);
                setAlarm(null);
              }}
              onDelete={() => deleteDealerRow(row.id)}
            />
          ))
        )}
      </div>
      <DealerAddForm form={addForm} onChange={setAddForm} onAdd={add} />
    </section>
  );
}

interface DealerRowItemProps {
  row: DealerRow;
  money: DealerMoney;
  gbpPerG: number | null;
  now: number;
  checks: DealerChecks;
  manual: OpenForm | null;
  alarm: OpenForm | null;
  onStar: () => void;
  onDismiss: () => void;
  onToggleManual: () => void;
  onManualText: (text: string) => void;
  onManualSet: () => void;
  onToggleAlarm: () => void;
  onAlarmText: (text: string) => void;
  onAlarmSet: () => void;
  onAlarmClear: () => void;
  onDelete: () => void;
}

function DealerRowItem(props: DealerRowItemProps) {
  const { row, money, gbpPerG, now, checks, manual, alarm } = props;
  const alarmShown = alarmView(row, money);
  const active = isAlarmActive(row);
  const premium = row.price === null ? null : premiumPct(row.price.gbp, dealerFineGrams(row), gbpPerG);
  const checking = checks.checksInFlight.has(row.id);
  const message = checks.rowMessages.get(row.id) ?? '';
  // The sub line may be cut with an ellipsis; its tooltip holds all of it.
  const subHead = `${dealerTypeLabel(row)} · ${dealerFineGrams(row).toFixed(2)}g fine · ${urlHostLabel(row.url)}`;
  const reading = row.price === null ? '' : `${dealerMethodLabels[row.price.method]} ${formatReadingTime(row.price.at)}`;
  const subLine = reading === '' ? subHead : `${subHead} · ${reading}`;
  return (
    <div className="dealer-item" data-dealer-id={row.id}>
      <div className="dealer-main">
        <button
          type="button"
          className={row.fav ? 'dealer-fav-btn dealer-fav-on' : 'dealer-fav-btn'}
          title={
            row.fav
              ? `Preferred ${row.metal} dealer — shown on the ${row.metal} card. Click to unset`
              : `Make this your preferred ${row.metal} dealer — its price shows on the ${row.metal} card`
          }
          onClick={props.onStar}
        >
          {row.fav ? '★' : '☆'}
        </button>
        <span className="dealer-label" title={row.url}>
          {row.label}
        </span>
        <span className={active ? 'dealer-price dealer-alert' : 'dealer-price'} title={alarmShown.flashTitle ?? undefined}>
          {row.price === null ? '—' : money.text(row.price.gbp)}
        </span>
        {active && (
          <button
            type="button"
            className="dealer-dismiss"
            title="Stop flashing — re-arms if the price rises back above the alarm"
            onClick={props.onDismiss}
          >
            Dismiss
          </button>
        )}
        {premium !== null && <Premium pct={premium} />}
        <button
          type="button"
          className="refresh dealer-btn"
          title="Check price now"
          disabled={checking}
          onClick={() => void checks.checkDealerRow(row)}
        >
          {checking ? '…' : '↻'}
        </button>
        <button type="button" className="refresh dealer-btn" title="Enter price manually" onClick={props.onToggleManual}>
          ✎
        </button>
        <button
          type="button"
          className={alarmShown.set ? 'refresh dealer-btn dealer-alarm-set' : 'refresh dealer-btn'}
          title={alarmShown.buttonTitle}
          onClick={props.onToggleAlarm}
        >
          {alarmShown.glyph}
        </button>
        <button type="button" className="li-del" title="Delete" onClick={props.onDelete}>
          ✕
        </button>
      </div>
      <div className="dealer-sub" title={subLine}>
        {subHead}
        {row.price !== null && (
          <>
            {' · '}
            <ReadingPart text={reading} stale={isStaleReading(row.price, now)} />
          </>
        )}
      </div>
      {message !== '' && <div className="pin-error">{message}</div>}
      {manual && (
        <PriceEntry
          placeholder={`${money.symbol} price`}
          label={`Price in ${money.code}`}
          text={manual.text}
          onText={props.onManualText}
          onSet={props.onManualSet}
        />
      )}
      {alarm && (
        <PriceEntry
          before={<span className="dealer-alarm-label">Flash when ≤ {money.symbol}</span>}
          placeholder="price"
          label={`Alarm price in ${money.code}`}
          text={alarm.text}
          onText={props.onAlarmText}
          onSet={props.onAlarmSet}
        >
          {row.alertGbp !== null && (
            <button type="button" className="restore-btn add-btn" onClick={props.onAlarmClear}>
              Clear
            </button>
          )}
        </PriceEntry>
      )}
    </div>
  );
}

interface PriceEntryProps {
  before?: ReactNode;
  placeholder: string;
  label: string;
  text: string;
  onText: (text: string) => void;
  onSet: () => void;
  children?: ReactNode;
}

/** A row's price field with its "Set" button (Enter sets too): the manual price and the alarm. */
function PriceEntry({ before, placeholder, label, text, onText, onSet, children }: PriceEntryProps) {
  return (
    <div className="add-row dealer-manual">
      {before}
      <input
        type="number"
        className="add-num"
        placeholder={placeholder}
        aria-label={label}
        autoFocus
        value={text}
        onChange={(e) => onText(e.target.value)}
        onKeyDown={(e) => {
          if (e.key === 'Enter') onSet();
        }}
      />
      <button type="button" className="restore-btn add-btn" onClick={onSet}>
        Set
      </button>
      {children}
    </div>
  );
}

function ReadingPart({ text, stale }: { text: string; stale: boolean }) {
  return stale ? (
    <span className="dealer-stale" title="Reading is over 6 hours old — prices move with spot; re-check (↻)">
      {text}
    </span>
  ) : (
    <span>{text}</span>
  );
}

function Premium({ pct }: { pct: number }) {
  const { text, atOrBelowMelt } = premiumText(pct);
  return (
    <span className={atOrBelowMelt ? 'metric-up' : 'dealer-prem'} title="Premium over intrinsic (melt) value at current spot">
      {text}
    </span>
  );
}

function DealerAddForm({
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
