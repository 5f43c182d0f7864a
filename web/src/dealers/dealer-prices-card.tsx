// The Dealers card ("DEALER PRICES"): the tracked product pages cheapest
// first, their premiums, the star, the price alarm, the checks and the add
// form. The list itself belongs to the dashboard; this card makes every
// change to it and stores each one.
import { type RefObject, useLayoutEffect, useRef, useState } from 'react';
import { useAfterFirstPaint } from '../shared/first-paint';
import { forcedLayout } from '../shared/forced-layout';
import { recordNotKeptMessage } from '../shared/storage';
import { DealerAddForm } from './dealer-add-form';
import { DealerRowItem } from './dealer-row-item';
import { DealersHelpButton } from './dealers-help-button';
import { firstFrameRowCount, firstFrameRows, needsMoreRows, rememberFirstFrameRows } from './first-frame-rows';
import { useDealerPricesCard, type DealerPricesCardInputs } from './use-dealer-prices-card';

export type DealerPricesCardProps = DealerPricesCardInputs;

export function DealerPricesCard(props: DealerPricesCardProps) {
  const card = useDealerPricesCard(props);
  const { checks, money } = card;
  // Staleness is judged at each draw of the card, so the clock is read here on purpose.
  // eslint-disable-next-line react-hooks/purity
  const now = Date.now();
  const painted = useAfterFirstPaint();
  const listRef = useRef<HTMLDivElement>(null);
  const firstRows = useFirstFrameRows(listRef, painted, card.rows.length);
  const rows = painted ? card.rows : card.rows.slice(0, firstRows);

  return (
    <section className="card card-dealers">
      <div className="ledger-head dealer-head">
        {card.rows.length > 0 && (
          <button
            type="button"
            className="refresh"
            title="Check all dealer prices"
            aria-label="Check all dealer prices"
            disabled={checks.checksInFlight.size > 0}
            onClick={() => void checks.checkAllDealerRows()}
          >
            ↻
          </button>
        )}
        <div className="card-label">DEALER PRICES</div>
        <DealersHelpButton />
      </div>
      {card.notKept && <div className="pin-error">{recordNotKeptMessage}</div>}
      {/* Until the first frame is painted, rows below the window are not laid out (see the stylesheet). */}
      <div ref={listRef} className={painted ? 'dealer-list' : 'dealer-list dealer-list-unpainted'}>
        {card.rows.length === 0 ? (
          <div className="pending">Add a dealer product page to track its premium over spot</div>
        ) : (
          rows.map((row) => (
            <DealerRowItem
              key={row.id}
              row={row}
              money={money}
              gbpPerG={card.perGram(row.metal)}
              now={now}
              checking={checks.checksInFlight.has(row.id)}
              message={checks.rowMessages.get(row.id) ?? row.checkNote ?? ''}
              manual={card.manualFor(row.id)}
              alarm={card.alarmFor(row.id)}
              actions={card.actions}
            />
          ))
        )}
      </div>
      <DealerAddForm form={card.addForm} onChange={card.setAddForm} onAdd={card.add} />
    </section>
  );
}

/**
 * How many rows the card draws before the page's first frame is painted: as
 * many as the last start's first frame had in the window, checked once they
 * are laid out (in the layout the dashboard forces anyway). When they end
 * above the window's bottom edge, as many as the window could show are drawn
 * before the paint.
 */
function useFirstFrameRows(listRef: RefObject<HTMLDivElement | null>, painted: boolean, total: number): number {
  const [count, setCount] = useState(() => firstFrameRows(window.innerWidth, window.innerHeight));
  useLayoutEffect(() => {
    const list = listRef.current;
    if (painted || !list) return;
    const items = [...list.querySelectorAll(':scope > .dealer-item')];
    const last = items.at(-1);
    if (!last) return;
    const height = window.innerHeight;
    if (
      needsMoreRows(
        items.length,
        total,
        forcedLayout(() => last.getBoundingClientRect().bottom),
        height,
      )
    ) {
      setCount(firstFrameRowCount(height));
      return;
    }
    rememberFirstFrameRows(
      window.innerWidth,
      height,
      items.map((item) => item.getBoundingClientRect().top),
    );
  }, [listRef, painted, total, count]);
  return count;
}
