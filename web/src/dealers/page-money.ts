// Pound amounts as a page shows them, and whether a price is plausible for
// bullion against the melt value of the row's metal.
import { dealerFineGrams, premiumPct, type DealerRow } from '../domain/dealer-rows';
import { lazily } from '../shared/lazily';

export interface PremiumBand {
  min: number;
  max: number;
}

/** Plausible premium over melt value in percent, both bounds inclusive. */
export const premiumBands: Readonly<Record<DealerRow['metal'], PremiumBand>> = {
  gold: { min: -15, max: 50 },
  silver: { min: -15, max: 80 },
};

/** Two amounts closer than this are the same price in pence. */
export const halfPenny = 0.005;

export function samePrice(a: number, b: number): boolean {
  return Math.abs(a - b) < halfPenny;
}

const gbpDigits = lazily(() => new Intl.NumberFormat('en-GB', { minimumFractionDigits: 2, maximumFractionDigits: 2, useGrouping: true }));

/** "£1,234.50", whatever the app currency or the device's language. */
export function formatGbp(amount: number): string {
  return `£${gbpDigits().format(amount)}`;
}

const numberOnPage = /\d[\d,]*(?:\.\d+)?/g;

/** Whether the page's text shows this amount, with commas or spaces between digit groups. */
export function shownOnPage(price: number, text: string): boolean {
  for (const m of text.matchAll(numberOnPage)) {
    if (samePrice(parseFloat(m[0].replace(/,/g, '')), price)) return true;
  }
  const squeezed = text.replace(/[\s,]/g, '');
  const written = price.toFixed(2);
  const isDigit = (c: string | undefined) => c !== undefined && c >= '0' && c <= '9';
  for (let at = squeezed.indexOf(written); at >= 0; at = squeezed.indexOf(written, at + 1)) {
    if (!isDigit(squeezed[at - 1]) && !isDigit(squeezed[at + written.length])) return true;
  }
  return false;
}

export function hasPoundPrice(text: string): boolean {
  return /£\s?\d/.test(text);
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
