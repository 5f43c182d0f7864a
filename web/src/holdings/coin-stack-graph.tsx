// The holdings card's picture of the stack: one column of coin slices per
// coin kind, drawn with the page-wide edge gradients.
import { memo } from 'react';
import { coinKindLabels } from '../domain/coin-kinds';
import { stackColumns, stackEdgeFills, stackHeight, stackOutlines, stackWidth, type StackEntry } from './coin-stack';

export const StackPanel = memo(function StackPanel({ entries }: { entries: readonly StackEntry[] }) {
  return (
    <div className="stack-graph">
      <div className="metric-graph-head">
        <span className="metric-graph-title">Your stack</span>
      </div>
      <StackGraph entries={entries} />
    </div>
  );
});

export function StackGraph({ entries }: { entries: readonly StackEntry[] }) {
  if (entries.length === 0) return <div className="stack-graph-empty">Add holdings to build a stack</div>;
  return (
    <svg className="stack-graph-svg" viewBox={`0 0 ${stackWidth} ${stackHeight}`} role="img" aria-label="Your holdings, stacked by type">
      {stackColumns(entries).map((column) => (
        <g key={column.kind} className="stack-column">
          <title>{`${column.count} × ${coinKindLabels[column.kind]}`}</title>
          {column.coins.map((coin, k) => (
            <rect
              key={k}
              x={coin.x}
              y={coin.y}
              width={coin.width}
              height={coin.height}
              rx={coin.rx}
              fill={stackEdgeFills[column.metal]}
              stroke={stackOutlines[column.metal]}
              strokeWidth={0.25}
            />
          ))}
          <text className="stack-count" x={column.centre} y={column.labelY} textAnchor="middle">
            {column.count}
          </text>
        </g>
      ))}
    </svg>
  );
}
