// Texts of the holdings card shared by its parts.
import type { CoinKind } from '../domain/coin-kinds';
import { ledgerTitles, type LedgerId } from './ledgers';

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

export function unreadableLedgerMessage(ledger: LedgerId): string {
  return `The stored ${ledgerTitles[ledger]} ledger could not be read and shows empty; it is left as stored until you change it.`;
}

export const customGramsAdvice = "When entering custom coins, enter the fine metal content in grams — not the coin's gross weight";
