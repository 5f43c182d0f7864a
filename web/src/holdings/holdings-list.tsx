// The holdings card's sort bar and its list of items.
import { memo, useCallback, useEffect, useLayoutEffect, useRef, useState, type RefObject } from 'react';
import { formatMoney } from '../domain/currencies';
import { onPageLeave } from '../shared/page-leave';
import { CoinIcon } from '../components/coin-icon';
import { coinKindLabels, itemCoinKind } from '../domain/coin-kinds';
import { type LedgerSort, type LedgerSortKey } from './ledger-order';
import { itemFineGrams, itemSourceText, itemTypeLabel, ledgerCoinTypes, type HoldingItem, type LedgerId, type LedgerRow } from './ledgers';
import { formatUkDate } from '../shared/dates';

const sortButtons: readonly { key: LedgerSortKey; label: string; title: string }[] = [
  { key: 'date', label: 'Date', title: 'Sort by purchase date — click again to reverse' },
  { key: 'cost', label: 'Cost', title: 'Sort by price paid — click again to reverse' },
];

export function LedgerSortBar({ sort, onToggle }: { sort: LedgerSort; onToggle: (key: LedgerSortKey) => void }) {
  return (
    <div className="ledger-sort">
      <span className="ledger-sort-label">Sort</span>
      {sortButtons.map(({ key, label, title }) => {
        const on = sort.key === key;
        return (
          <button
            key={key}
            type="button"
            className={on ? 'ledger-sort-btn ledger-sort-on' : 'ledger-sort-btn'}
            title={title}
            onClick={() => onToggle(key)}
          >
            {on ? `${label} ${sort.dir === 'asc' ? '↑' : '↓'}` : label}
          </button>
        );
      })}
    </div>
  );
}

export interface LedgerListProps {
  rows: readonly LedgerRow[];
  currency: string;
  onDelete: (ledger: LedgerId, id: number) => void;
  onEditSource: (ledger: LedgerId, id: number, source: string) => void;
}

/** Lists longer than this draw only the lines in view (and a few either side). */
export const windowedFrom = 100;
const overscan = 8;
// Until a line has been measured: one line of the list and the 3 px gap after it.
const fallbackPitch = 25;
const listGap = 3;
// The list's greatest height (the styles' own), and its height when it cannot be measured.
const fallbackViewport = 150;

/**
 * The first and last-but-one index of the lines to draw. Every line costs a
 * coin drawing of some forty elements and an input, so a ledger of thousands
 * is drawn a window at a time as the list scrolls.
 */
function useLineWindow(
  count: number,
  list: RefObject<HTMLDivElement | null>,
): { start: number; end: number; pitch: number; onScroll: () => void } {
  const [view, setView] = useState({ scrollTop: 0, pitch: fallbackPitch, height: fallbackViewport });
  if (count <= windowedFrom) return { start: 0, end: count, pitch: view.pitch, onScroll: () => {} };
  const { scrollTop, pitch, height } = view;
  const start = Math.max(0, Math.min(count, Math.floor(scrollTop / pitch)) - overscan);
  const end = Math.min(count, Math.ceil((scrollTop + height) / pitch) + overscan);
  // Measured as the list scrolls, from the lines it shows; until then the styles' sizes stand.
  const onScroll = () => {
    const element = list.current;
    if (!element) return;
    const lines = element.querySelectorAll<HTMLElement>('.ledger-item');
    const measured = lines.length >= 2 ? lines[1].offsetTop - lines[0].offsetTop : 0;
    setView({
      scrollTop: element.scrollTop,
      pitch: measured > 0 ? measured : pitch,
      height: element.clientHeight > 0 ? element.clientHeight : height,
    });
  };
  return { start, end, pitch, onScroll };
}

/**
 * Fits the list's height to whole lines, at most the styles' height, so that
 * no line is cut through the middle (a line's height depends on the font and
 * on the width, which gives narrow windows two-row lines), and marks the list
 * while lines lie past its top or bottom edge, so that it shows it scrolls.
 * Done after every drawing, as the list scrolls and as the window's width
 * changes; the height and the marks are the list's own, which React leaves
 * alone.
 */
function fitToLines(element: HTMLElement | null): void {
  if (!element) return;
  const lines = element.querySelectorAll<HTMLElement>('.ledger-item');
  const pitch = lines.length >= 2 ? lines[1].offsetTop - lines[0].offsetTop : 0;
  if (pitch > 0) {
    const gap = pitch - lines[0].offsetHeight;
    const whole = Math.max(1, Math.floor((fallbackViewport + gap) / pitch));
    element.style.maxHeight = `${whole * pitch - gap}px`;
  }
  element.classList.toggle('ledger-list-more-above', element.scrollTop > 0.5);
  element.classList.toggle('ledger-list-more-below', element.scrollTop + element.clientHeight < element.scrollHeight - 0.5);
}

function useWholeLines(list: RefObject<HTMLDivElement | null>): void {
  useLayoutEffect(() => fitToLines(list.current));
  useEffect(() => {
    const mark = () => fitToLines(list.current);
    window.addEventListener('resize', mark);
    return () => window.removeEventListener('resize', mark);
  }, [list]);
}

/** Stands in for `lines` lines that are not drawn, gaps included. */
function Spacer({ lines, pitch }: { lines: number; pitch: number }) {
  return lines > 0 ? <div aria-hidden="true" style={{ height: lines * pitch - listGap, flex: 'none' }} /> : null;
}

// Memoised with the rows: typing in the add form redraws the card but not the list.
export const LedgerList = memo(function LedgerList({ rows, currency, onDelete, onEditSource }: LedgerListProps) {
  const list = useRef<HTMLDivElement>(null);
  const { start, end, pitch, onScroll } = useLineWindow(rows.length, list);
  useWholeLines(list);
  return (
    <div
      className="ledger-list"
      ref={list}
      onScroll={(e) => {
        onScroll();
        fitToLines(e.currentTarget);
      }}
    >
      {rows.length === 0 ? (
        <div className="pending">No items yet</div>
      ) : (
        <>
          <Spacer lines={start} pitch={pitch} />
          {rows.slice(start, end).map(({ ledger, item }) => (
            <LedgerItemLine
              key={`${ledger}:${item.id}`}
              ledger={ledger}
              item={item}
              currency={currency}
              onDelete={onDelete}
              onEditSource={onEditSource}
            />
          ))}
          <Spacer lines={rows.length - end} pitch={pitch} />
        </>
      )}
    </div>
  );
});

interface LedgerItemLineProps {
  ledger: LedgerId;
  item: HoldingItem;
  currency: string;
  onDelete: LedgerListProps['onDelete'];
  onEditSource: LedgerListProps['onEditSource'];
}

function itemLabel(ledger: LedgerId, item: HoldingItem): string {
  const table = ledgerCoinTypes(ledger);
  if (!table) return 'Sovereign';
  return `${itemTypeLabel(item, table)} · ${itemFineGrams(item, table).toFixed(2)}g`;
}

const LedgerItemLine = memo(function LedgerItemLine({ ledger, item, currency, onDelete, onEditSource }: LedgerItemLineProps) {
  const kind = itemCoinKind(ledger, item);
  const label = itemLabel(ledger, item);
  return (
    <div className="ledger-item">
      <span className="li-date">{formatUkDate(item.date)}</span>
      <CoinIcon kind={kind} size={14} title={coinKindLabels[kind]} />
      <span className="li-label" title={label}>
        {label}
      </span>
      <SourceField source={itemSourceText(item)} onCommit={(text) => onEditSource(ledger, item.id, text)} />
      <span className="li-price">{formatMoney(item.price, currency)}</span>
      <button type="button" className="li-del" title="Delete" aria-label="Delete" onClick={() => onDelete(ledger, item.id)}>
        ✕
      </button>
    </div>
  );
});

/** How long typing may pause before the dealer text is stored. */
export const sourceWriteDelayMs = 250;

/**
 * The row's dealer, edited in place and stored as it is typed. A write
 * rewrites the whole ledger, so it waits for a short pause in the typing; a
 * text still waiting is stored at once when the field is left, Enter is
 * pressed, the line scrolls out of a long list or the page goes away.
 */
function SourceField({ source, onCommit }: { source: string; onCommit: (text: string) => void }) {
  const [draft, setDraft] = useState<string | null>(null);
  const latest = useRef({ draft, source, onCommit });
  const timer = useRef<ReturnType<typeof setTimeout> | undefined>(undefined);
  useEffect(() => {
    latest.current = { draft, source, onCommit };
  });
  const store = useCallback(() => {
    clearTimeout(timer.current);
    timer.current = undefined;
    const last = latest.current;
    if (last.draft === null || last.draft === last.source) return;
    // Until the stored text comes back as `source`, it is not written twice.
    latest.current = { ...last, source: last.draft };
    last.onCommit(last.draft);
  }, []);
  useEffect(() => {
    const stop = onPageLeave(store);
    return () => {
      stop();
      store();
    };
  }, [store]);
  const change = (text: string) => {
    setDraft(text);
    latest.current = { ...latest.current, draft: text };
    clearTimeout(timer.current);
    timer.current = setTimeout(store, sourceWriteDelayMs);
  };
  const finish = () => {
    store();
    setDraft(null);
  };
  return (
    <input
      type="text"
      className="li-source"
      spellCheck={false}
      placeholder="dealer"
      aria-label="Dealer"
      title={source !== '' ? `From ${source}` : 'Who you bought this from'}
      value={draft ?? source}
      onChange={(e) => change(e.target.value)}
      onBlur={finish}
      onKeyDown={(e) => {
        if (e.key === 'Enter') finish();
      }}
    />
  );
}
