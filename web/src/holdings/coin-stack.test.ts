import { describe, expect, it } from 'vitest';
import { maxDrawnCoins, stackColumns, stackEntries } from './coin-stack';
import type { HoldingItem, Ledgers } from './ledgers';

const items = (...types: string[]): HoldingItem[] =>
  types.map((type, i) => ({ id: i + 1, date: '2025-01-01', price: 1, type, grams: null, source: '' }));

describe('stackEntries', () => {
  it('counts by kind over the ledgers in order, largest first, ties as first met', () => {
    const ledgers: Ledgers = {
      sov: items('sov', 'sov'),
      goldOther: items('full', 'half', 'full', 'odd'),
      silver: items('bar1kg', 'britannia', 'bar10oz', 'custom', 'bar1kg'),
    };
    expect(stackEntries(ledgers)).toEqual([
      { kind: 'britannia', count: 3 },
      { kind: 'silverBar', count: 3 },
      { kind: 'sovereign', count: 2 },
      { kind: 'halfBritannia', count: 1 },
      { kind: 'silverCoin', count: 1 },
      { kind: 'silverCustom', count: 1 },
    ]);
    expect(stackEntries({ sov: [], goldOther: [], silver: [] })).toEqual([]);
  });
});

describe('stackColumns', () => {
  it('centres one column and draws it at the thickest slice, staggered -1, 0, +1 steps', () => {
    const [column] = stackColumns([{ kind: 'sovereign', count: 4 }]);
    expect(column).toMatchObject({ metal: 'gold', centre: 80, labelY: 70, count: 4 });
    // slot 40, coin width 24, thickness 4.5, stagger min(1.1, 24 x 0.05) = 1.1
    expect(column.coins).toEqual([
      { x: 66.9, y: 56.5, width: 24, height: 4.15, rx: 1.2 },
      { x: 68, y: 52, width: 24, height: 4.15, rx: 1.2 },
      { x: 69.1, y: 47.5, width: 24, height: 4.15, rx: 1.2 },
      { x: 66.9, y: 43, width: 24, height: 4.15, rx: 1.2 },
    ]);
  });

  it('draws 60 Britannias and 2 bars as 52 and 2 slices of 1.1', () => {
    const columns = stackColumns([
      { kind: 'silverCoin', count: 60 },
      { kind: 'silverBar', count: 2 },
    ]);
    expect(columns.map((c) => [c.centre, c.count, c.coins.length])).toEqual([
      [60, 60, 52],
      [100, 2, 2],
    ]);
    const [tall] = columns;
    expect(tall.coins[1].y - tall.coins[0].y).toBeCloseTo(-1.1, 9);
    expect(tall.coins[0].height).toBe(0.9);
    expect(tall.coins[0].rx).toBe(0.55);
    expect(tall.coins[51].y).toBeCloseTo(61 - 52 * 1.1, 9);
  });

  it('narrows the slots for many kinds and keeps them centred', () => {
    const kinds = ['sovereign', 'britannia', 'halfBritannia', 'goldCustom', 'silverCoin', 'silverBar', 'silverCustom'] as const;
    const columns = stackColumns(kinds.map((kind) => ({ kind, count: 1 })));
    const slot = 160 / 7;
    expect(columns[0].centre).toBeCloseTo(slot / 2, 3);
    expect(columns[6].centre).toBeCloseTo(160 - slot / 2, 3);
    expect(columns[0].coins[0].width).toBeCloseTo(slot * 0.66, 3);
  });

  it('draws every column whole and inside the picture for any largest count up to 52', () => {
    for (let largest = 1; largest <= maxDrawnCoins; largest += 1) {
      const columns = stackColumns([
        { kind: 'britannia', count: largest },
        { kind: 'sovereign', count: Math.ceil(largest / 2) },
      ]);
      expect(columns.map((c) => c.coins.length)).toEqual([largest, Math.ceil(largest / 2)]);
      expect(Math.min(...columns[0].coins.map((c) => c.y))).toBeGreaterThanOrEqual(3 - 1e-9);
    }
  });
});
