// The "Cost → Intrinsic" bar graph of the weekly history, beside the stack picture.
import { metricBars, metricGraphHeight, metricGraphWidth, type WeeklyMetricEntry } from './weekly-history';

export interface WeeklyMetricGraphProps {
  history: readonly WeeklyMetricEntry[];
  onReset: () => void;
}

const zeroY = metricGraphHeight / 2;

export function WeeklyMetricGraph({ history, onReset }: WeeklyMetricGraphProps) {
  return (
    <div className="metric-graph">
      <div className="metric-graph-head">
        <span className="metric-graph-title">Cost → Intrinsic</span>
        {history.length > 0 && (
          <button type="button" className="metric-graph-reset" title="Clear the weekly history and start fresh" onClick={onReset}>
            Reset
          </button>
        )}
      </div>
      {history.length === 0 ? (
        <div className="metric-graph-empty">Builds up one bar per week</div>
      ) : (
        <svg
          className="metric-graph-svg"
          viewBox={`0 0 ${metricGraphWidth} ${metricGraphHeight}`}
          width="100%"
          preserveAspectRatio="xMidYMid meet"
          role="img"
          aria-label="Weekly cost to intrinsic percentage"
        >
          {/* Colours through style: SVG attributes do not read CSS variables. */}
          <line
            x1={0}
            y1={zeroY}
            x2={metricGraphWidth}
            y2={zeroY}
            strokeWidth={1}
            strokeDasharray="2 2"
            style={{ stroke: 'rgb(var(--ink-rgb) / 0.35)' }}
          />
          {metricBars(history).map((bar, i) => (
            <rect
              key={history[i].week}
              x={bar.x}
              y={bar.y}
              width={bar.width}
              height={bar.height}
              rx={1}
              style={{ fill: bar.up ? 'var(--up)' : 'var(--down)' }}
            >
              <title>{bar.title}</title>
            </rect>
          ))}
        </svg>
      )}
    </div>
  );
}
