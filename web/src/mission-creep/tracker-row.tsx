import { useCallback } from 'react';
import { LongTermSparkline } from '../components/long-term-sparkline';
import { RangeButtons } from '../components/range-buttons';
import type { RangeKey } from '../domain/range-options';
import { formatTrackerChange, formatTrackerPrice } from './tracker-format';
import type { Tracker, TrackerState } from './tracker-store';

export interface TrackerRowProps {
  tracker: Tracker;
  data: TrackerState | null;
  onRange: (rangeKey: RangeKey) => void;
  onRemove: () => void;
}

export function TrackerRow({ tracker, data, onRange, onRemove }: TrackerRowProps) {
  const { currency } = tracker;
  const format = useCallback((price: number) => formatTrackerPrice(price, currency), [currency]);
  const quote = data?.quote ?? null;
  // A tracker never has a 24-hour candle: a stored "24h" (which its buttons do
  // not offer) is fetched as five days, and that whole answer is drawn.
  const sparkRange = tracker.range === '24h' ? 'all' : tracker.range;
  return (
    <li className="mc-item">
      <div className="mc-item-head">
        <div className="mc-item-title">
          <span className="mc-item-symbol">{tracker.symbol}</span>
          <span className="mc-item-name" title={tracker.name}>
            {tracker.name}
          </span>
        </div>
        <button type="button" className="mc-remove" title="Remove tracker" aria-label={`Remove ${tracker.symbol}`} onClick={onRemove}>
          ×
        </button>
      </div>
      <div className="mc-item-price-row">
        {quote ? (
          <>
            <span className="mc-item-price">{formatTrackerPrice(quote.price, currency)}</span>
            <span className="mc-item-change" style={{ color: quote.changeAbs >= 0 ? 'var(--up)' : 'var(--down)' }}>
              {formatTrackerChange(quote, currency)}
            </span>
          </>
        ) : (
          <span className="mc-pending">{data?.error != null ? `feed down (${data.error})` : 'loading…'}</span>
        )}
      </div>
      <div className="mc-chart-wrap">
        <LongTermSparkline data={data?.history ?? null} rangeKey={sparkRange} ohlc={null} format={format} />
        <RangeButtons value={tracker.range} onChange={onRange} has24h={false} />
      </div>
    </li>
  );
}
