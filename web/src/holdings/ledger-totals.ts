// What the ledgers hold and cost: per ledger, in all, and the overall
// percentage of intrinsic value over cost.
import { isFiniteNumber } from '../shared/numbers';
import { sovereignFineGrams } from '../shared/units';
import { itemFineGrams, ledgerCoinTypes, type HoldingItem, type LedgerId, type Ledgers } from './ledgers';

export interface LedgerTotals {
  count: number;
  costGbp: number;
  fineGrams: number;
  /** Null while the ledger's per-gram price is unknown. */
  intrinsicGbp: number | null;
}

// A sovereign counts as one whatever its stored type; the other ledgers' fine
// metal comes from each item's type.
function fineGramsIn(ledger: LedgerId, item: HoldingItem): number {
  const table = ledgerCoinTypes(ledger);
  return table ? itemFineGrams(item, table) : sovereignFineGrams;
}

export function ledgerTotals(ledger: LedgerId, items: readonly HoldingItem[], perG: number | null | undefined): LedgerTotals {
  const fineGrams = items.reduce((sum, item) => sum + fineGramsIn(ledger, item), 0);
  return {
    count: items.length,
    costGbp: items.reduce((sum, item) => sum + item.price, 0),
    fineGrams,
    intrinsicGbp: isFiniteNumber(perG) ? fineGrams * perG : null,
  };
}

/** The three ledgers' totals, in ledger order. */
export function allLedgerTotals(
  ledgers: Ledgers,
  goldPerG: number | null | undefined,
  silverPerG: number | null | undefined,
): [LedgerTotals, LedgerTotals, LedgerTotals] {
  return [
    ledgerTotals('sov', ledgers.sov, goldPerG),
    ledgerTotals('goldOther', ledgers.goldOther, goldPerG),
    ledgerTotals('silver', ledgers.silver, silverPerG),
  ];
}

/** Total cost, and total intrinsic only when every ledger's is known (even an empty one's). */
export function holdingsTotals(totals: readonly LedgerTotals[]): { costGbp: number; intrinsicGbp: number | null } {
  const costGbp = totals.reduce((sum, t) => sum + t.costGbp, 0);
  const known = totals.every((t) => t.intrinsicGbp !== null);
  return {
    costGbp,
    intrinsicGbp: known ? totals.reduce((sum, t) => sum + (t.intrinsicGbp ?? 0), 0) : null,
  };
}

/** (intrinsic - cost) / cost x 100; none without cost or while a held metal's price is unknown. */
export function overallMetricPct(totals: readonly LedgerTotals[]): number | null {
  const cost = totals.reduce((sum, t) => sum + t.costGbp, 0);
  if (!(cost > 0)) return null;
  if (totals.some((t) => t.count > 0 && t.intrinsicGbp === null)) return null;
  const intrinsic = totals.reduce((sum, t) => sum + (t.intrinsicGbp ?? 0), 0);
  return ((intrinsic - cost) / cost) * 100;
}
