import { useMemo } from 'react';
import type { MarketsScale } from './market-series';
import { type ChartSeries, overlayHeight, overlayLayout, overlayPlot, overlayWidth } from './overlay-layout';

export interface OverlayChartProps {
  series: readonly ChartSeries[];
  rangeKey: string;
  scale?: MarketsScale;
}

/** Every shown series rebased to 100, stretched to its box; strokes keep their width. */
export function OverlayChart({ series, rangeKey, scale = 'linear' }: OverlayChartProps) {
  const layout = useMemo(() => overlayLayout(series, rangeKey, scale), [series, rangeKey, scale]);
  if (!layout) return <div className="overlay-empty">history unavailable — try a shorter range</div>;
  const { left, right, top, bottom } = overlayPlot;
  return (
    <svg
      className="overlay-svg"
      viewBox={`0 0 ${overlayWidth} ${overlayHeight}`}
      preserveAspectRatio="none"
      role="img"
      aria-label="Overlay of normalised market performance"
    >
      <line
        className="overlay-baseline"
        x1={left}
        x2={right}
        y1={layout.baselineY}
        y2={layout.baselineY}
        vectorEffect="non-scaling-stroke"
      />
      {layout.valueLabels.map((label) => (
        <text key={label.className + label.text + label.y} className={label.className} x={30} y={label.y} textAnchor="end">
          {label.text}
        </text>
      ))}
      {layout.ticks.map((tick) => (
        <g key={tick.x}>
          <line className="overlay-gridline" x1={tick.x} x2={tick.x} y1={top} y2={bottom} vectorEffect="non-scaling-stroke" />
          <text className="overlay-axis" x={tick.x} y={136} textAnchor="middle">
            {tick.label}
          </text>
        </g>
      ))}
      <text className="overlay-axis" x={left} y={136} textAnchor="start">
        {layout.startLabel}
      </text>
      <text className="overlay-axis" x={right} y={136} textAnchor="end">
        {layout.endLabel}
      </text>
      {layout.lines.map((line) => (
        <polyline
          key={line.key}
          data-series={line.key}
          points={line.points}
          fill="none"
          stroke={line.colour}
          strokeWidth={1.5}
          strokeLinejoin="round"
          strokeLinecap="round"
          vectorEffect="non-scaling-stroke"
        />
      ))}
    </svg>
  );
}
