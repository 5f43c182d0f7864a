import { HelpNoteButton } from '../shared/help-note-button';
import {
  candleMarks,
  candleStroke,
  dateSpanText,
  elapsedText,
  intradayChartHeight,
  intradayChartPadY,
  intradayChartWidth,
  layoutCandles,
  priceScale,
  ruleTimes,
  ruleX,
  type ChartSample,
} from './candle-layout';

const helpLabel = 'How this chart is built';
const helpNote =
  "This is the app's own record, not a downloaded price history. While the app is open it stores one price per successful refresh — roughly one every 5 minutes. Close the app and nothing is recorded: those stretches draw as a dashed bridge. The chart grows the longer you keep using the app.";

export function ChartHelpButton({ onToggle }: { onToggle?: (open: boolean) => void }) {
  return <HelpNoteButton className="chart-help-btn" label={helpLabel} noteClassName="chart-note" note={helpNote} onToggle={onToggle} />;
}

export interface IntradayChartProps {
  samples: readonly ChartSample[];
  format: (usdPerOz: number) => string;
}

export function IntradayChart({ samples, format }: IntradayChartProps) {
  const layout = layoutCandles(samples);
  if (layout === null) {
    return (
      <div className="chart-wrap">
        <ChartHelpButton />
        {/* The drawing's room, held until there is one, so that the samples arriving move nothing. */}
        <div className="chart chart-room">
          <div className="chart-room-box" style={{ aspectRatio: `${intradayChartWidth} / ${intradayChartHeight}` }} />
          <div className="chart-building">Chart builds up over time — updates every 5 min</div>
        </div>
      </div>
    );
  }
  const { lo, hi, y } = priceScale(samples);
  const first = samples[0].time;
  const last = samples[samples.length - 1].time;
  const top = intradayChartPadY;
  const bottom = intradayChartHeight - intradayChartPadY;
  const rules = ruleTimes(first, last)
    .map((t) => ruleX(layout, t))
    .filter((x): x is number => x !== null);
  const runCount = layout.candles[layout.candles.length - 1].run + 1;
  return (
    <div className="chart-wrap">
      <ChartHelpButton />
      <div className="chart">
        <svg className="chart-svg" viewBox={`0 0 ${intradayChartWidth} ${intradayChartHeight}`} overflow="visible" aria-hidden="true">
          {rules.map((x, i) => (
            <line key={`r${i}`} className="chart-rule" x1={x} x2={x} y1={top} y2={bottom} strokeWidth={1} />
          ))}
          {layout.candles.map((c, i) => {
            const prev = layout.candles[i - 1];
            if (!prev || prev.run === c.run) return null;
            return (
              <line
                key={`b${i}`}
                className="chart-bridge"
                x1={prev.x}
                y1={y(prev.close)}
                x2={c.x}
                y2={y(c.open)}
                strokeWidth={1}
                strokeDasharray="2 3"
              />
            );
          })}
          {layout.candles.map((c, i) => {
            const colour = c.close >= c.open ? 'var(--candle-up)' : 'var(--candle-down)';
            const m = candleMarks(c, y, layout.slot);
            return (
              <g key={`c${i}`} className="candle" style={{ stroke: colour, fill: colour }}>
                <line x1={c.x} x2={c.x} y1={m.wickTop} y2={m.bodyTop} strokeWidth={candleStroke} />
                <line x1={c.x} x2={c.x} y1={m.bodyTop + m.bodyHeight} y2={m.wickBottom} strokeWidth={candleStroke} />
                <rect x={m.bodyLeft} y={m.bodyTop} width={m.bodyWidth} height={m.bodyHeight} strokeWidth={candleStroke} />
              </g>
            );
          })}
        </svg>
        <span className="chart-scale chart-hi">H {format(hi)}</span>
        <span className="chart-scale chart-lo">L {format(lo)}</span>
        <span className="chart-scale chart-date">{dateSpanText(first, last)}</span>
        <span className="chart-scale chart-span">
          {elapsedText(last - first)}
          {runCount > 1 ? ' · gaps' : ''}
        </span>
      </div>
    </div>
  );
}
