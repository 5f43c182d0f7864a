// The drawn coin (or ingot) beside ledger items, ledger tabs and the preferred
// dealer, and the page-wide gradients those drawings fill with.
import { coinKindLabels, coinKindMetal, coinKindScale, isBarKind, isCustomKind, type CoinKind } from '../domain/coin-kinds';
import type { Metal } from '../shared/units';

const outlineColours: Readonly<Record<Metal, string>> = { gold: '#7d5c11', silver: '#6d7381' };
const highlightColours: Readonly<Record<Metal, string>> = { gold: '#f0dc9e', silver: '#eef0f5' };
const faceFills: Readonly<Record<Metal, string>> = { gold: 'url(#coinGoldFace)', silver: 'url(#coinSilverFace)' };

const millingStrokes = 32;

/** View-box units to at most four decimals, so float noise stays out of the markup. */
function u(value: number): number {
  return Math.round(value * 1e4) / 1e4;
}

/** Radius of a coin kind in the 24-unit view box. */
export function coinRadius(kind: CoinKind): number {
  return u((24 * coinKindScale[kind]) / 2 - 1);
}

export interface CoinIconProps {
  kind: CoinKind;
  size?: number;
  title?: string;
  /** Beside text that already names it (a ledger tab): kept out of the accessible name, its tooltip stays. */
  decorative?: boolean;
}

export function CoinIcon({ kind, size = 14, title = coinKindLabels[kind], decorative = false }: CoinIconProps) {
  const metal = coinKindMetal(kind);
  return (
    <svg
      className={`coin coin-${metal}`}
      width={size}
      height={size}
      viewBox="0 0 24 24"
      role="img"
      aria-label={title}
      aria-hidden={decorative ? true : undefined}
    >
      <title>{title}</title>
      {isBarKind(kind) ? <Ingot metal={metal} /> : <Coin kind={kind} metal={metal} />}
    </svg>
  );
}

function Ingot({ metal }: { metal: Metal }) {
  return (
    <>
      <path d="M4 8 L20 8 L22 18 L2 18 Z" fill={faceFills[metal]} stroke={outlineColours[metal]} strokeWidth={0.9} />
      <path d="M4 8 L20 8 L19.4 10.4 L4.6 10.4 Z" fill={highlightColours[metal]} opacity={0.55} stroke="none" />
    </>
  );
}

function Coin({ kind, metal }: { kind: CoinKind; metal: Metal }) {
  const r = coinRadius(kind);
  const outline = outlineColours[metal];
  const highlight = highlightColours[metal];
  const glintX = u(12 - 0.32 * r);
  const glintY = u(12 - 0.4 * r);
  const milling = Array.from({ length: millingStrokes }, (_, i) => {
    const angle = (i / millingStrokes) * 2 * Math.PI;
    const cos = Math.cos(angle);
    const sin = Math.sin(angle);
    return (
      <line
        key={i}
        x1={u(12 + (r - 0.35) * cos)}
        y1={u(12 + (r - 0.35) * sin)}
        x2={u(12 + (r + 0.55) * cos)}
        y2={u(12 + (r + 0.55) * sin)}
      />
    );
  });
  return (
    <>
      <g className="coin-milling" stroke={outline} strokeWidth={0.5} opacity={0.75}>
        {milling}
      </g>
      <circle cx={12} cy={12} r={r} fill={faceFills[metal]} stroke={outline} strokeWidth={0.7} />
      <circle
        cx={12}
        cy={12}
        r={u(0.68 * r)}
        fill="none"
        stroke={highlight}
        strokeWidth={u(0.09 * r)}
        strokeDasharray={`${u(0.09 * r)} ${u(0.16 * r)}`}
        opacity={0.85}
      />
      {isCustomKind(kind) ? (
        <circle cx={12} cy={12} r={u(0.3 * r)} fill="none" stroke={highlight} strokeWidth={0.9} strokeDasharray="1.4 1.2" />
      ) : (
        <circle cx={12} cy={12} r={u(0.26 * r)} fill={highlight} opacity={0.75} />
      )}
      <ellipse
        cx={glintX}
        cy={glintY}
        rx={u(0.34 * r)}
        ry={u(0.2 * r)}
        fill="#fff"
        opacity={0.28}
        transform={`rotate(-35 ${glintX} ${glintY})`}
      />
    </>
  );
}

const faceStops: Readonly<Record<Metal, readonly [string, string, string]>> = {
  gold: ['#f6e4a8', '#d9b348', '#9a7518'],
  silver: ['#f2f4f8', '#c3c8d2', '#7e8492'],
};

const edgeStops: Readonly<Record<Metal, readonly [string, string, string, string]>> = {
  gold: ['#8a6614', '#e3c058', '#c39a2c', '#7d5c11'],
  silver: ['#787e8c', '#e8ebf1', '#b9bec9', '#6d7381'],
};

/** Rendered once at the top of the page; every icon and the stack graph refer to these ids. */
export function CoinGradients() {
  return (
    <svg className="coin-defs" width={0} height={0} aria-hidden="true" focusable="false">
      <defs>
        {(['gold', 'silver'] as const).map((metal) => {
          const [a, b, c] = faceStops[metal];
          return (
            <radialGradient key={metal} id={metal === 'gold' ? 'coinGoldFace' : 'coinSilverFace'} cx="35%" cy="30%" r="75%">
              <stop offset="0%" stopColor={a} />
              <stop offset="55%" stopColor={b} />
              <stop offset="100%" stopColor={c} />
            </radialGradient>
          );
        })}
        {(['gold', 'silver'] as const).map((metal) => {
          const [a, b, c, d] = edgeStops[metal];
          return (
            <linearGradient key={metal} id={metal === 'gold' ? 'coinGoldEdge' : 'coinSilverEdge'} x1="0" y1="0" x2="1" y2="0">
              <stop offset="0%" stopColor={a} />
              <stop offset="35%" stopColor={b} />
              <stop offset="70%" stopColor={c} />
              <stop offset="100%" stopColor={d} />
            </linearGradient>
          );
        })}
      </defs>
    </svg>
  );
}
