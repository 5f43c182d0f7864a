import type { ReactNode } from 'react';
import { rangeOption } from '../domain/range-options';
import {
  monthYearUtc,
  ohlcChangeText,
  ohlcShape,
  sliceSeries,
  sparklineHeight,
  sparklineShape,
  sparklineWidth,
  type OhlcSummary,
  type SeriesPoint,
} from './sparkline';

const viewBox = `0 0 ${sparklineWidth} ${sparklineHeight}`;
const colour = (up: boolean) => (up ? 'var(--up)' : 'var(--down)');

/** The sparkline's box: its title, the change (or a pending note) before it, and the drawing. */
function SparkFrame({ title, lead, children }: { title: string; lead: ReactNode; children?: ReactNode }) {
  return (
    <div className="longterm-wrap" title={title}>
      {lead}
      <svg
        className="longterm-svg"
        viewBox={viewBox}
        width={sparklineWidth}
        height={sparklineHeight}
        preserveAspectRatio="none"
        aria-hidden="true"
      >
        {children}
      </svg>
    </div>
  );
}

function ChangeText({ change, stroke }: { change: string | null; stroke: string }) {
  return change === null ? null : (
    <span className="longterm-pct" style={{ color: stroke }}>
      {change}
    </span>
  );
}

export interface Ohlc24hMiniProps {
  ohlc: OhlcSummary | null;
  format: (price: number) => string;
}

export function Ohlc24hMini({ ohlc, format }: Ohlc24hMiniProps) {
  if (ohlc === null) {
    return <SparkFrame title="Reading the last 24 hours…" lead={<span className="longterm-pending">24h…</span>} />;
  }
  const shape = ohlcShape(ohlc);
  const stroke = colour(shape.up);
  const change = ohlcChangeText(ohlc.changePct);
  const title = `Last 24 hours — open ${format(ohlc.open)}, high ${format(ohlc.high)}, low ${format(ohlc.low)}, now ${format(ohlc.close)}`;
  const mid = sparklineWidth / 2;
  return (
    <SparkFrame title={title} lead={<ChangeText change={change} stroke={stroke} />}>
      <line
        className="longterm-guide"
        x1={0}
        x2={sparklineWidth}
        y1={shape.yHigh}
        y2={shape.yHigh}
        strokeWidth={1}
        vectorEffect="non-scaling-stroke"
      />
      <line
        className="longterm-guide"
        x1={0}
        x2={sparklineWidth}
        y1={shape.yLow}
        y2={shape.yLow}
        strokeWidth={1}
        vectorEffect="non-scaling-stroke"
      />
      <line x1={mid} x2={mid} y1={shape.yHigh} y2={shape.yLow} style={{ stroke }} strokeWidth={1.3} vectorEffect="non-scaling-stroke" />
      <line
        x1={mid}
        x2={mid}
        y1={shape.bodyTop}
        y2={shape.bodyBottom}
        style={{ stroke }}
        strokeWidth={9}
        vectorEffect="non-scaling-stroke"
      />
    </SparkFrame>
  );
}

export interface LongTermSparklineProps {
  data: readonly SeriesPoint[] | null;
  rangeKey: string;
  ohlc: OhlcSummary | null;
  format: (price: number) => string;
}

/** The long-term line over the chosen range, or the 24-hour candle for "24h". */
export function LongTermSparkline({ data, rangeKey, ohlc, format }: LongTermSparklineProps) {
  if (rangeKey === '24h') return <Ohlc24hMini ohlc={ohlc} format={format} />;
  if (!data || data.length < 2) return null;
  // The range ends now at every render; the card re-renders on each refresh.
  // eslint-disable-next-line react-hooks/purity
  const shape = sparklineShape(sliceSeries(data, rangeOption(rangeKey).years, Date.now()));
  if (shape === null) return null;
  const stroke = colour(shape.up);
  return (
    <SparkFrame
      title={`${monthYearUtc(shape.firstT)} – ${monthYearUtc(shape.lastT)}`}
      lead={<ChangeText change={shape.change} stroke={stroke} />}
    >
      <polyline
        points={shape.points}
        fill="none"
        style={{ stroke }}
        strokeWidth={1.3}
        strokeLinejoin="round"
        vectorEffect="non-scaling-stroke"
      />
    </SparkFrame>
  );
}
