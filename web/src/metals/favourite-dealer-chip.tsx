import { useRef, type KeyboardEvent } from 'react';
import {
  dealerTypeLabel,
  dismissAlarm,
  favouriteDealer,
  isAlarmActive,
  saveDealerRows,
  standingPrice,
  type DealerRow,
} from '../domain/dealer-rows';
import { CoinIcon } from '../components/coin-icon';
import { dealerCoinKind } from '../domain/coin-kinds';
import type { Metal } from '../shared/units';
import { formatPoundsInApp } from './metal-prices';
import { lazily } from '../shared/lazily';
import { useAlarmFlash } from '../shared/alarm-flash';

const readAt = lazily(
  () => new Intl.DateTimeFormat('en-GB', { day: '2-digit', month: '2-digit', hour: '2-digit', minute: '2-digit', hourCycle: 'h23' }),
);

export interface FavouriteDealerChipProps {
  metal: Metal;
  rows: readonly DealerRow[];
  onRowsChange: (rows: readonly DealerRow[]) => void;
  appPerGbp: number | null;
  appCurrency: string;
  /**
   * Only holds the chip's room while the card waits for its first price: no
   * tooltip and no alarm click, so a first frame builds no date formatter
   * for a title nobody can see.
   */
  standIn?: boolean;
}

/** The tooltip of the chip: the alarm while it is active, else who and when. */
export function favouriteChipTitle(
  row: DealerRow & { price: NonNullable<DealerRow['price']> },
  metal: Metal,
  appPerGbp: number | null,
  appCurrency: string,
): string {
  if (isAlarmActive(row) && row.alertGbp !== null) {
    return `At or below your ${formatPoundsInApp(row.alertGbp, appPerGbp, appCurrency)} alarm — click to stop flashing`;
  }
  return `${row.label} · ${dealerTypeLabel(row)} — your preferred ${metal} dealer, read ${readAt().format(new Date(row.price.at))}`;
}

/** The preferred dealer's latest price on a metal card; a click silences its alarm. */
export function FavouriteDealerChip({ metal, rows, onRowsChange, appPerGbp, appCurrency, standIn = false }: FavouriteDealerChipProps) {
  const row = favouriteDealer(rows, metal);
  const price = row ? standingPrice(row) : null;
  const alarm = row !== undefined && price !== null && isAlarmActive(row);
  const priceRef = useRef<HTMLSpanElement>(null);
  useAlarmFlash(priceRef, alarm);
  if (!row || !price) return null;
  const dismiss = () => {
    if (!isAlarmActive(row)) return;
    const next = rows.map((r) => (r.id === row.id ? dismissAlarm(r) : r));
    onRowsChange(next);
    saveDealerRows(next);
  };
  return (
    <span
      className={alarm ? 'fav-dealer fav-dealer-clickable' : 'fav-dealer'}
      title={standIn ? undefined : favouriteChipTitle({ ...row, price }, metal, appPerGbp, appCurrency)}
      onClick={standIn ? undefined : dismiss}
      {...(alarm && !standIn
        ? { role: 'button', tabIndex: 0, onKeyDown: (e: KeyboardEvent) => (e.key === 'Enter' || e.key === ' ') && dismiss() }
        : {})}
    >
      <CoinIcon kind={dealerCoinKind(row)} size={13} title={dealerTypeLabel(row)} />
      <span className="fav-dealer-name">{row.label}</span>
      <span ref={priceRef} className={alarm ? 'fav-dealer-price dealer-alert' : 'fav-dealer-price'}>
        {formatPoundsInApp(price.gbp, appPerGbp, appCurrency)}
      </span>
    </span>
  );
}
