// Coin type tables shared by the holdings ledgers and the dealer rows. The
// order of each table is the order its add form offers the types.
import { sovereignFineGrams, troyOunceGrams } from '../shared/units';

export interface CoinTypeInfo {
  label: string;
  /** Fine metal of one unit in grams; null for "custom", which carries its own. */
  grams: number | null;
}

export type CoinTypeTable = Readonly<Record<string, CoinTypeInfo>>;

/** Counted as 31.1035 g, not the troy ounce. */
export const goldBritanniaFineGrams = 31.1035;

/** Counted as 15.6 g, not half of a full Britannia. */
export const halfBritanniaFineGrams = 15.6;

export const goldOtherCoinTypes: CoinTypeTable = {
  full: { label: 'Britannia', grams: goldBritanniaFineGrams },
  half: { label: '½ Britannia', grams: halfBritanniaFineGrams },
  custom: { label: 'Custom', grams: null },
};

export const silverCoinTypes: CoinTypeTable = {
  britannia: { label: '1oz Britannia', grams: troyOunceGrams },
  bar10oz: { label: '10oz Bar', grams: 311.034768 },
  bar1kg: { label: '1kg Bar', grams: 1000 },
  custom: { label: 'Custom', grams: null },
};

export const goldDealerCoinTypes: CoinTypeTable = {
  sov: { label: 'Sovereign', grams: sovereignFineGrams },
  full: goldOtherCoinTypes.full,
  half: goldOtherCoinTypes.half,
  custom: goldOtherCoinTypes.custom,
};

/** The table's entry for `type`; undefined for an unknown type (never an inherited member). */
export function coinTypeInfo(table: CoinTypeTable, type: unknown): CoinTypeInfo | undefined {
  return typeof type === 'string' && Object.hasOwn(table, type) ? table[type] : undefined;
}

/** Fine grams of a unit: its own `grams` for "custom" (0 unless a number > 0), else the table's. */
export function fineGramsOf(table: CoinTypeTable, type: unknown, ownGrams: unknown): number {
  if (type === 'custom') return positiveNumber(ownGrams) ?? 0;
  return coinTypeInfo(table, type)?.grams ?? 0;
}

/** "Custom (31.1g)" for custom units, the table's label otherwise, the type id when unknown. */
export function typeLabelOf(table: CoinTypeTable, type: unknown, ownGrams: unknown): string {
  if (type === 'custom') {
    const grams = typeof ownGrams === 'number' && Number.isFinite(ownGrams) ? ownGrams : 0;
    return `Custom (${String(grams)}g)`;
  }
  // eslint-disable-next-line @typescript-eslint/no-base-to-string -- an unknown stored id shows as it reads
  return coinTypeInfo(table, type)?.label ?? String(type ?? '');
}

function positiveNumber(value: unknown): number | undefined {
  return typeof value === 'number' && Number.isFinite(value) && value > 0 ? value : undefined;
}
