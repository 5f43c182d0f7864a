// Amounts on the Dealers card: rows keep pounds, the card shows and takes the
// app currency. While the pound rate is unknown the card works in pounds and
// says so, so that a typed amount in another currency is never stored as
// pounds and a pound price is never shown with another currency's sign.
import { currencySymbol, formatMoney } from '../domain/currencies';

export interface DealerMoney {
  /** The currency the card shows and takes right now. */
  code: string;
  symbol: string;
  /** A pound value in `code`. */
  shown(gbp: number): number;
  /** The money text of a pound value. */
  text(gbp: number): string;
  /** A typed amount in `code` as pounds, or null when it is not a number > 0. */
  typedToGbp(text: string): number | null;
}

export function dealerMoney(gbpToApp: number | null, currency: string): DealerMoney {
  const known = gbpToApp !== null && Number.isFinite(gbpToApp) && gbpToApp > 0;
  const factor = known ? gbpToApp : 1;
  const code = known ? currency : 'GBP';
  return {
    code,
    // Asked for only by an open price field: a card with no field open builds
    // no currency formatter for it, and a start with no rows builds none at all.
    get symbol() {
      return currencySymbol(code);
    },
    shown: (gbp) => gbp * factor,
    text: (gbp) => formatMoney(gbp * factor, code),
    typedToGbp: (text) => {
      const amount = parseFloat(text);
      return Number.isFinite(amount) && amount > 0 ? amount / factor : null;
    },
  };
}

/** A shown amount for a form field: two decimals at most, no trailing zeros (402.567 -> "402.57"). */
export function amountFieldText(amount: number): string {
  return String(Math.round(amount * 100) / 100);
}
