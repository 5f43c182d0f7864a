// The holdings card ("METAL HOLDING"): the three ledgers behind the PIN lock,
// their summary, the stack picture, the tabs, the add form and the list.
import { type FocusEvent, type ReactNode, type RefObject, useEffect, useRef } from 'react';
import { formatMoney } from '../domain/currencies';
import { recordNotKeptMessage } from '../shared/storage';
import { CoinIcon } from '../components/coin-icon';
import { StackPanel } from './coin-stack-graph';
import { HoldingsAddForm } from './holdings-add-form';
import { allTabNote, customGramsAdvice, ledgerTabIconKinds, ledgerTabLabels, unreadableLedgerMessage } from './holdings-labels';
import { LedgerList, LedgerSortBar } from './holdings-list';
import { ledgerIds, ledgerTitles, type LedgerTab } from './ledgers';
import { useHoldingsCard, type HoldingsCard, type HoldingsCardInputs } from './use-holdings-card';

/**
 * The places the card leaves for its weekly history and its backup, restore
 * and CSV features. Each place is empty while its entry is absent.
 *
 * - `locked`: the locked face, under the PIN row: the import notice, then,
 *   while no PIN is set, the "Restore from backup…" link or the restore dialog.
 * - `headButtons`: the unlocked head's buttons, before "🔒": "💾" (only while
 *   the ledgers hold an item), then "⬇".
 * - `belowHead`: the unlocked face, under the head: the restore dialog while
 *   open, then the import notice and the save notice.
 * - `weeklyGraph`: the graphs row, beside the stack picture and before it:
 *   the weekly history graph.
 */
export interface HoldingsCardExtras {
  locked?: ReactNode;
  headButtons?: ReactNode;
  belowHead?: ReactNode;
  weeklyGraph?: ReactNode;
}

/**
 * Called on every draw of the card, locked or not, with the card's state; it
 * may hold state of its own (a history, notices, a dialog's open flag), so
 * the card must be given the same hook for its whole life.
 */
export type UseHoldingsCardExtras = (card: HoldingsCard) => HoldingsCardExtras;

function useNoExtras(): HoldingsCardExtras {
  return {};
}

export interface MetalHoldingCardProps extends HoldingsCardInputs {
  useExtras?: UseHoldingsCardExtras;
}

export function MetalHoldingCard({ useExtras = useNoExtras, ...inputs }: MetalHoldingCardProps) {
  const card = useHoldingsCard(inputs);
  const extras = useExtras(card);
  const focus = useFaceFocus(card.pin.unlocked);
  return card.pin.unlocked ? (
    <UnlockedFace card={card} extras={extras} focus={focus} />
  ) : (
    <LockedFace card={card} extras={extras} focus={focus} />
  );
}

interface FaceFocus {
  ref: RefObject<HTMLElement | null>;
  tabIndex: number;
  onFocus: () => void;
  onBlur: (event: FocusEvent) => void;
}

/**
 * Locking takes away the control that had the focus (🔒), and so does
 * unlocking (the PIN field): the focus then goes to the new face, the PIN
 * field when locked and the card when open, instead of the page's body.
 */
function useFaceFocus(unlocked: boolean): FaceFocus {
  const ref = useRef<HTMLElement>(null);
  // Whether the focus was in the card when last heard of: a control taken away keeps it so.
  const within = useRef(false);
  useEffect(() => {
    const active = document.activeElement;
    if (!within.current || (active !== null && active !== document.body)) return;
    const to = unlocked ? ref.current : ref.current?.querySelector<HTMLElement>('.pin-input');
    to?.focus({ preventScroll: true });
  }, [unlocked]);
  return {
    ref,
    tabIndex: -1,
    onFocus: () => {
      within.current = true;
    },
    onBlur: (event) => {
      const next = event.relatedTarget;
      within.current = next instanceof Node && ref.current !== null && ref.current.contains(next);
    },
  };
}

function NotKeptLine({ card }: { card: HoldingsCard }) {
  return card.notKept ? <div className="pin-error">{recordNotKeptMessage}</div> : null;
}

interface FaceProps {
  card: HoldingsCard;
  extras: HoldingsCardExtras;
  focus: FaceFocus;
}

function LockedFace({ card, extras, focus }: FaceProps) {
  const { pin, pinSet } = card;
  return (
    <section className="card card-holdings" {...focus}>
      <div className="card-label">METAL HOLDING</div>
      <div className="pin-row">
        <input
          type="password"
          className="pin-input"
          aria-label="PIN"
          autoComplete="off"
          placeholder={pinSet ? 'Enter PIN' : 'Set a PIN to protect holdings'}
          value={pin.pinText}
          onChange={(e) => card.typePin(e.target.value)}
          onKeyDown={(e) => {
            if (e.key === 'Enter') card.submitPin();
          }}
        />
        <button type="button" className="restore-btn" onClick={card.submitPin}>
          {pinSet ? 'Unlock' : 'Set PIN'}
        </button>
      </div>
      {pin.pinError !== '' && <div className="pin-error">{pin.pinError}</div>}
      <NotKeptLine card={card} />
      {extras.locked}
    </section>
  );
}

function UnlockedFace({ card, extras, focus }: FaceProps) {
  const { tab, currency } = card;
  const money = (amount: number) => formatMoney(amount, currency);
  return (
    <section className="card card-holdings" {...focus}>
      <div className="ledger-head">
        <div className="card-label">METAL HOLDING</div>
        <div className="header-buttons">
          {extras.headButtons}
          <button type="button" className="refresh" title="Lock" aria-label="Lock" onClick={card.lock}>
            🔒
          </button>
        </div>
      </div>
      <NotKeptLine card={card} />
      {card.unreadableLedgers.map((ledger) => (
        <div key={ledger} className="pin-error">
          {unreadableLedgerMessage(ledger)}
        </div>
      ))}
      {extras.belowHead}
      <HoldingSummary card={card} />
      <div className="holding-graphs">
        {extras.weeklyGraph}
        <StackPanel entries={card.stack} />
      </div>
      <LedgerTabs card={card} />
      <div className="ledger-totals">{totalsLine(card, money)}</div>
      {tab !== 'all' && <HoldingsAddForm card={card} />}
      {tab === 'all' && <p className="settings-note">{allTabNote}</p>}
      {tab !== 'all' && card.form.type === 'custom' && <p className="settings-note">{customGramsAdvice}</p>}
      {card.rows.length > 1 && <LedgerSortBar sort={card.sort} onToggle={card.toggleSort} />}
      <LedgerList rows={card.rows} currency={currency} onDelete={card.deleteItem} onEditSource={card.editSource} />
    </section>
  );
}

function HoldingSummary({ card }: { card: HoldingsCard }) {
  const { overallPct: pct, currency } = card;
  return (
    <div className="holding-summary">
      <span>Cost {formatMoney(card.totalCost, currency)}</span>
      <span>Intr. {card.totalIntrinsic === null ? '—' : formatMoney(card.totalIntrinsic, currency)}</span>
      {pct !== null && (
        <span className={pct >= 0 ? 'metric-up' : 'metric-down'}>
          {pct >= 0 ? '+' : ''}
          {pct.toFixed(1)}%
        </span>
      )}
    </div>
  );
}

function LedgerTabs({ card }: { card: HoldingsCard }) {
  const tabClass = (tab: LedgerTab) => (card.tab === tab ? 'ledger-tab ledger-tab-active' : 'ledger-tab');
  return (
    <div className="ledger-tabs">
      {ledgerIds.map((ledger) => (
        <button
          key={ledger}
          type="button"
          className={tabClass(ledger)}
          title={ledgerTitles[ledger]}
          onClick={() => card.selectLedgerTab(ledger)}
        >
          <CoinIcon kind={ledgerTabIconKinds[ledger]} size={12} title={ledgerTitles[ledger]} decorative />
          <span>
            {ledgerTabLabels[ledger]} ({card.ledgers[ledger].length})
          </span>
        </button>
      ))}
      <button
        type="button"
        className={tabClass('all')}
        title="Everything you hold, in one list"
        onClick={() => card.selectLedgerTab('all')}
      >
        All ({card.itemCount})
      </button>
    </div>
  );
}

function totalsLine(card: HoldingsCard, money: (amount: number) => string): string {
  const [sov, goldOther, silver] = card.totals;
  const grams = (g: number) => g.toFixed(2);
  if (card.tab === 'all') {
    const intrinsic = card.totalIntrinsic === null ? '—' : money(card.totalIntrinsic);
    return `${grams(sov.fineGrams + goldOther.fineGrams)}g gold · ${grams(silver.fineGrams)}g silver · cost ${money(card.totalCost)} · intr. ${intrinsic}`;
  }
  const t = card.totals[ledgerIds.indexOf(card.tab)];
  return `${grams(t.fineGrams)}g fine · cost ${money(t.costGbp)} · intr. ${t.intrinsicGbp === null ? '—' : money(t.intrinsicGbp)}`;
}
