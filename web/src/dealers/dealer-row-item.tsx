// One row of the Dealers card: the tracked product with its star, price,
// price alarm and premium, its buttons, and its manual-price or alarm field.
import { useRef, type ReactNode } from 'react';
import { alarmView } from './dealer-alarm';
import { dealerMethodLabels, formatReadingTime, isStaleReading, premiumText, urlHostLabel } from './dealer-display';
import type { DealerMoney } from './dealer-money';
import { dealerFineGrams, dealerTypeLabel, isAlarmActive, premiumPct, type DealerRow } from '../domain/dealer-rows';
import type { DealerRowActions, OpenForm } from './use-dealer-prices-card';
import { useAlarmFlash } from '../shared/alarm-flash';

interface DealerRowItemProps {
  row: DealerRow;
  money: DealerMoney;
  gbpPerG: number | null;
  now: number;
  checking: boolean;
  /** The row's last check message, '' for none. */
  message: string;
  manual: OpenForm | null;
  alarm: OpenForm | null;
  actions: DealerRowActions;
}

/** One tracked product: star, price, alarm, premium, its buttons and its open field. */
export function DealerRowItem({ row, money, gbpPerG, now, checking, message, manual, alarm, actions }: DealerRowItemProps) {
  const alarmShown = alarmView(row, money);
  const active = isAlarmActive(row);
  const priceRef = useRef<HTMLSpanElement>(null);
  useAlarmFlash(priceRef, active);
  const premium = row.price === null ? null : premiumPct(row.price.gbp, dealerFineGrams(row), gbpPerG);
  // A priced row keeps its premium's room while the spot price is awaited.
  const premiumRoom = row.price !== null && dealerFineGrams(row) > 0;
  // The sub line may be cut with an ellipsis; its tooltip holds all of it.
  const subHead = `${dealerTypeLabel(row)} · ${dealerFineGrams(row).toFixed(2)}g fine · ${urlHostLabel(row.url)}`;
  const reading = row.price === null ? '' : `${dealerMethodLabels[row.price.method]} ${formatReadingTime(row.price.at)}`;
  const subLine = reading === '' ? subHead : `${subHead} · ${reading}`;
  const favTitle = row.fav
    ? `Preferred ${row.metal} dealer — shown on the ${row.metal} card. Click to unset`
    : `Make this your preferred ${row.metal} dealer — its price shows on the ${row.metal} card`;
  return (
    <div className="dealer-item" data-dealer-id={row.id}>
      <div className="dealer-main">
        <button
          type="button"
          className={row.fav ? 'dealer-fav-btn dealer-fav-on' : 'dealer-fav-btn'}
          title={favTitle}
          aria-label={favTitle}
          aria-pressed={row.fav}
          onClick={() => actions.star(row)}
        >
          {row.fav ? '★' : '☆'}
        </button>
        <span className="dealer-label" title={row.url}>
          {row.label}
        </span>
        <span className="dealer-figures">
          <span ref={priceRef} className={active ? 'dealer-price dealer-alert' : 'dealer-price'} title={alarmShown.flashTitle ?? undefined}>
            {row.price === null ? '—' : money.text(row.price.gbp)}
          </span>
          {active && (
            <button
              type="button"
              className="dealer-dismiss"
              title="Stop flashing — re-arms if the price rises back above the alarm"
              onClick={() => actions.dismissAlarm(row)}
            >
              Dismiss
            </button>
          )}
          {premiumRoom && (
            <span className="dealer-prem-slot">
              <span className="dealer-prem-room" aria-hidden="true">
                +00.0%
              </span>
              {premium !== null && <Premium pct={premium} />}
            </span>
          )}
          <span className="dealer-actions">
            <button
              type="button"
              className="refresh dealer-btn"
              title="Check price now"
              aria-label="Check price now"
              disabled={checking}
              onClick={() => actions.check(row)}
            >
              {checking ? '…' : '↻'}
            </button>
            <button
              type="button"
              className="refresh dealer-btn"
              title="Enter price manually"
              aria-label="Enter price manually"
              onClick={() => actions.toggleManual(row)}
            >
              ✎
            </button>
            <button
              type="button"
              className={alarmShown.set ? 'refresh dealer-btn dealer-alarm-set' : 'refresh dealer-btn'}
              title={alarmShown.buttonTitle}
              aria-label={alarmShown.buttonTitle}
              onClick={() => actions.toggleAlarm(row)}
            >
              {alarmShown.glyph}
            </button>
            <button type="button" className="li-del" title="Delete" aria-label="Delete" onClick={() => actions.remove(row)}>
              ✕
            </button>
          </span>
        </span>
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
          onText={(text) => actions.typeManual(row, text)}
          onSet={actions.setManual}
        />
      )}
      {alarm && (
        <PriceEntry
          before={<span className="dealer-alarm-label">Flash when ≤ {money.symbol}</span>}
          placeholder="price"
          label={`Alarm price in ${money.code}`}
          text={alarm.text}
          onText={(text) => actions.typeAlarm(row, text)}
          onSet={actions.setAlarm}
        >
          {row.alertGbp !== null && (
            <button type="button" className="restore-btn add-btn" onClick={() => actions.clearAlarm(row)}>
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
