// The stack picture of the holdings card as numbers: one column of coin slices
// per coin kind, in a 160 x 72 view box.
import { coinKindMetal, itemCoinKind, type CoinKind } from '../domain/coin-kinds';
import { ledgerIds, type Ledgers } from './ledgers';
import type { Metal } from '../shared/units';

export interface StackEntry {
  kind: CoinKind;
  count: number;
}

export const stackWidth = 160;
export const stackHeight = 72;

/** 58 / 1.1: with the thinnest slice, the tallest column that still fits. */
export const maxDrawnCoins = 52;

const drawHeight = 58;
const baseline = 61;
const labelY = 70;

export const stackEdgeFills: Readonly<Record<Metal, string>> = {
  gold: 'url(#coinGoldEdge)',
  silver: 'url(#coinSilverEdge)',
};

export const stackOutlines: Readonly<Record<Metal, string>> = { gold: '#6d5010', silver: '#5f6472' };

/** Items counted by kind over the ledgers in order; largest first, ties in the order first met. */
export function stackEntries(ledgers: Ledgers): StackEntry[] {
  const counts = new Map<CoinKind, number>();
  for (const ledger of ledgerIds) {
    for (const item of ledgers[ledger]) {
      const kind = itemCoinKind(ledger, item);
      counts.set(kind, (counts.get(kind) ?? 0) + 1);
    }
  }
  // Array.prototype.sort is stable, so equal counts keep their first-met order.
  return [...counts].map(([kind, count]) => ({ kind, count })).sort((a, b) => b.count - a.count);
}

export interface StackCoin {
  x: number;
  y: number;
  width: number;
  height: number;
  rx: number;
}

export interface StackColumn {
  kind: CoinKind;
  metal: Metal;
  count: number;
  centre: number;
  labelY: number;
  coins: StackCoin[];
}

/** View-box units to four decimals, so float noise stays out of the markup. */
function u(value: number): number {
  return Math.round(value * 1e4) / 1e4;
}

export function stackColumns(entries: readonly StackEntry[]): StackColumn[] {
  const n = entries.length;
  if (n === 0) return [];
  const largest = Math.max(...entries.map((e) => e.count));
  const slot = Math.min(stackWidth / n, 40);
  const first = (stackWidth - slot * n) / 2;
  const width = Math.min(slot * 0.66, 24);
  const thickness = Math.min(4.5, Math.max(1.1, drawHeight / largest));
  const stagger = Math.min(1.1, width * 0.05);
  const height = Math.max(0.9, thickness - 0.35);
  const rx = Math.min(1.2, thickness / 2);
  return entries.map((entry, i) => {
    const centre = first + slot * i + slot / 2;
    const coins = Array.from({ length: Math.min(entry.count, maxDrawnCoins) }, (_, k) => ({
      x: u(centre - width / 2 + ((k % 3) - 1) * stagger),
      y: u(baseline - (k + 1) * thickness),
      width: u(width),
      height: u(height),
      rx: u(rx),
    }));
    return { kind: entry.kind, metal: coinKindMetal(entry.kind), count: entry.count, centre: u(centre), labelY, coins };
  });
}
