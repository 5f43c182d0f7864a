// Prices read from a page's quantity-1 rows and from the tables of quantity
// breaks in its visible text.
import { dealerFineGrams, type DealerRow } from '../domain/dealer-rows';
import { premiumBands } from './page-money';
import { priceNumber } from './page-offer';

export const tierStepMax = 0.03;
export const buyBackLookBehind = 70;
const ambiguousRunGap = 0.01;

export const buyBackPattern = /buy[ -]?back|we\s+(?:buy|pay)|sell\s+to\s+us|sell\s+(?:my|your)/i;

export const quantity1RowPattern = /"quantity"\s*:\s*1\s*,\s*"price"\s*:\s*\{([^{}]*)\}/g;

function usablePerGram(gbpPerG: number | null | undefined): number | null {
  return typeof gbpPerG === 'number' && Number.isFinite(gbpPerG) && gbpPerG > 0 ? gbpPerG : null;
}

// The whole run of figures is taken, so "1.599,00" is read as one amount, not cut to 1.599.
const rowValuePatterns = ['inc_vat', 'exc_vat'].map((key) => new RegExp(`"${key}"\\s*:\\s*"?(\\d[\\d,.]*)"?`));

/** Distinct prices of the quantity-1 rows in order, each row's price with tax first. */
export function quantity1Prices(text: string): number[] {
  const prices: number[] = [];
  for (const row of text.matchAll(quantity1RowPattern)) {
    for (const pattern of rowValuePatterns) {
      const m = pattern.exec(row[1]);
      const value = m ? priceNumber(m[1]) : null;
      if (value !== null && !prices.includes(value)) prices.push(value);
    }
  }
  return prices;
}

// ---------------------------------------------------------------- tier tables

const poundAmount = /£\s?([\d,]+\.\d{2})(?!\d)/g;

/**
 * The longest run of gently falling pound prices between melt and the band's
 * top: a table of quantity breaks, whose first price is the one-unit price.
 * None when two equally long runs disagree.
 */
export function tierCluster(visible: string, row: DealerRow, gbpPerG: number | null | undefined): number[] | null {
  const perGram = usablePerGram(gbpPerG);
  if (perGram === null) return null;
  const grams = dealerFineGrams(row);
  if (!(grams > 0)) return null;
  const melt = grams * perGram;
  const top = melt * (1 + premiumBands[row.metal].max / 100);

  const candidates: number[] = [];
  for (const m of visible.matchAll(poundAmount)) {
    const amount = parseFloat(m[1].replace(/,/g, ''));
    if (!Number.isFinite(amount) || amount <= melt || amount > top) continue;
    const before = visible.slice(Math.max(0, m.index - buyBackLookBehind), m.index);
    if (buyBackPattern.test(before)) continue;
    candidates.push(amount);
  }

  const runs: number[][] = [];
  let run: number[] = [];
  for (const price of candidates) {
    const last = run.at(-1);
    if (last === undefined || (price <= last && (last - price) / last <= tierStepMax)) {
      run.push(price);
    } else {
      runs.push(run);
      run = [price];
    }
  }
  if (run.length > 0) runs.push(run);

  const ranked = runs.filter((r) => r.length >= 2).sort((a, b) => b.length - a.length);
  if (ranked.length === 0) return null;
  const [first, second] = ranked;
  if (second && second.length === first.length && Math.abs(second[0] - first[0]) / first[0] > ambiguousRunGap) return null;
  return first;
}
