// What a holding or a dealer product looks like: the seven coin kinds that the
// icons, the ledger tabs and the stack graph draw.
import type { Metal } from '../shared/units';

export type CoinKind = 'sovereign' | 'britannia' | 'halfBritannia' | 'goldCustom' | 'silverCoin' | 'silverBar' | 'silverCustom';

export const coinKindLabels: Readonly<Record<CoinKind, string>> = {
  sovereign: 'Gold sovereign',
  britannia: 'Gold Britannia',
  halfBritannia: 'Half gold Britannia',
  goldCustom: 'Gold (custom)',
  silverCoin: 'Silver Britannia',
  silverBar: 'Silver bar',
  silverCustom: 'Silver (custom)',
};

/** Diameter relative to a full Britannia (the ingot does not use it). */
export const coinKindScale: Readonly<Record<CoinKind, number>> = {
  sovereign: 0.74,
  britannia: 1,
  halfBritannia: 0.85,
  goldCustom: 0.9,
  silverCoin: 1,
  silverBar: 1,
  silverCustom: 0.9,
};

export function coinKindMetal(kind: CoinKind): Metal {
  return kind === 'silverCoin' || kind === 'silverBar' || kind === 'silverCustom' ? 'silver' : 'gold';
}

export function isBarKind(kind: CoinKind): boolean {
  return kind === 'silverBar';
}

/** Custom kinds draw an open centre instead of the filled disc. */
export function isCustomKind(kind: CoinKind): boolean {
  return kind === 'goldCustom' || kind === 'silverCustom';
}

function silverKind(type: unknown): CoinKind {
  if (type === 'custom') return 'silverCustom';
  if (type === 'bar10oz' || type === 'bar1kg') return 'silverBar';
  return 'silverCoin';
}

/** A holding's kind from its ledger id ("sov", "goldOther", "silver") and its type. */
export function itemCoinKind(ledger: string, item: { type: string }): CoinKind {
  if (ledger === 'sov') return 'sovereign';
  if (ledger === 'goldOther') {
    if (item.type === 'half') return 'halfBritannia';
    if (item.type === 'custom') return 'goldCustom';
    return 'britannia';
  }
  return silverKind(item.type);
}

/** Takes only what it reads of a dealer row, so this area need not depend on the dealers'. */
export function dealerCoinKind(row: { metal: string; type: string }): CoinKind {
  if (row.metal === 'silver') return silverKind(row.type);
  if (row.type === 'sov') return 'sovereign';
  if (row.type === 'half') return 'halfBritannia';
  if (row.type === 'custom') return 'goldCustom';
  return 'britannia';
}
