// Whether a dealer price is plausible for bullion against the melt value of
// the row's metal, and the judging of readings that were taken before the
// melt value was known.
import { applyDealerPrice, dealerFineGrams, premiumPct, withoutCheckMarks, type DealerRow } from './dealer-rows';
import { lazily } from '../shared/lazily';
import type { Metal } from '../shared/units';

export interface PremiumBand {
  min: number;
  max: number;
}

/** Plausible premium over melt value in percent, both bounds inclusive. */
export const premiumBands: Readonly<Record<DealerRow['metal'], PremiumBand>> = {
  gold: { min: -15, max: 50 },
  silver: { min: -15, max: 80 },
};

const gbpDigits = lazily(() => new Intl.NumberFormat('en-GB', { minimumFractionDigits: 2, maximumFractionDigits: 2, useGrouping: true }));

/** "£1,234.50", whatever the app currency or the device's language. */
export function formatGbp(amount: number): string {
  return `£${gbpDigits().format(amount)}`;
}

/** The message refusing a price whose premium over melt lies outside the metal's band; null when plausible or unknowable. */
export function plausibilityError(price: number, row: DealerRow, gbpPerG: number | null | undefined): string | null {
  const premium = premiumPct(price, dealerFineGrams(row), gbpPerG);
  if (premium === null) return null;
  const band = premiumBands[row.metal];
  if (premium >= band.min && premium <= band.max) return null;
  const sign = premium >= 0 ? '+' : '';
  return `${formatGbp(price)} is ${sign}${premium.toFixed(1)}% vs melt — implausible for bullion, so it wasn't saved. If it's real, enter it manually (✎)`;
}

/**
 * The rows with every held reading (`holdDealerPrice`) whose melt value is now
 * known judged by `plausibilityError`: a plausible one is taken as any other
 * reading; one that fails gives way to the reading before it and leaves its
 * message as the row's `checkNote`. The very list comes back when nothing
 * could be judged.
 */
export function judgeHeldReadings(rows: readonly DealerRow[], gbpPerG: (metal: Metal) => number | null): readonly DealerRow[] {
  let judged: DealerRow[] | null = null;
  rows.forEach((row, index) => {
    const held = row.unjudged;
    if (!held || row.price === null) return;
    const perGram = gbpPerG(row.metal);
    if (premiumPct(row.price.gbp, dealerFineGrams(row), perGram) === null) return;
    const error = plausibilityError(row.price.gbp, row, perGram);
    judged ??= rows.slice();
    judged[index] = error === null ? applyDealerPrice(row, row.price) : { ...withoutCheckMarks(row), price: held.before, checkNote: error };
  });
  return judged ?? rows;
}
