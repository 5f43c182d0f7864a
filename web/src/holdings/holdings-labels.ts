// Texts of the holdings card shared by its parts.
import type { CoinKind } from './coin-kinds';
import type { LedgerId } from './ledgers';

/** Shorter than the ledger titles, which serve as the tabs' tooltips. */
export const ledgerTabLabels: Readonly<Record<LedgerId, string>> = {
  sov: 'Sovereigns',
  goldOther: 'Gold Other',
  silver: 'Silver',
};

export const ledgerTabIconKinds: Readonly<Record<LedgerId, CoinKind>> = {
  sov: 'sovereign',
  goldOther: 'britannia',
  silver: 'silverCoin',
};

export const allTabNote =
  'Everything you hold, in one list. To add something, pick the ledger it belongs in above — deleting and editing work here as usual.';

export const customGramsAdvice = "When entering custom coins, enter the fine metal content in grams — not the coin's gross weight";
