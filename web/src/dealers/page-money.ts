// Pound amounts as a page shows them. The plausibility rule lives with the
// dealer rows, which also judge by it the readings taken before melt was known.
export { formatGbp, plausibilityError, premiumBands, type PremiumBand } from '../domain/dealer-plausibility';

/** Two amounts closer than this are the same price in pence. */
export const halfPenny = 0.005;

export function samePrice(a: number, b: number): boolean {
  return Math.abs(a - b) < halfPenny;
}

const numberOnPage = /\d[\d,]*(?:\.\d+)?/g;
// A number written the continental way: groups of three split by a point, a
// space or an apostrophe (one kind throughout), then a decimal comma with one
// or two digits, or a bare ",-"; or three or more groups split by points.
const continentalOnPage =
  /(?<![\d.,'’])(?:(\d{1,3}(?:([. \u00a0\u202f'’])\d{3}(?:\2\d{3})*)?|\d+)(?:,(\d{1,2})|,[-–])|(\d{1,3}(?:\.\d{3}){2,}))(?![\d]|[.,]\d)/g;
// A third group across a point or an apostrophe ("1.234.567", "1'049"): not a British number.
const joinedAfter = /^[.'’]\d/;
const joinedBefore = /\d[.'’]$/;
// A comma not followed by a group of exactly three digits is not a British thousands comma.
const nonBritishComma = /,(?!\d{3}(?:\D|$))/;

/**
 * Whether the page's text shows this amount, with commas or spaces between
 * digit groups, or written the continental way ("1.599,00 £"). Figures that
 * are only part of a continental number ("1.599" of "1.599,00") show nothing.
 */
export function shownOnPage(price: number, text: string): boolean {
  const continental: [number, number][] = [];
  for (const m of text.matchAll(continentalOnPage)) {
    if (samePrice(parseFloat(`${(m[1] ?? m[4]).replace(/\D/g, '')}.${m[3] ?? '0'}`), price)) return true;
    continental.push([m.index, m.index + m[0].length]);
  }
  // Both lists run left to right, so one pass over the continental numbers tells the overlaps.
  let next = 0;
  const insideContinental = (start: number, end: number) => {
    while (next < continental.length && continental[next][1] <= start) next += 1;
    return next < continental.length && continental[next][0] < end;
  };
  for (const m of text.matchAll(numberOnPage)) {
    const end = m.index + m[0].length;
    const british =
      !insideContinental(m.index, end) &&
      !nonBritishComma.test(m[0].replace(/,+$/, '')) &&
      !joinedAfter.test(text.slice(end, end + 2)) &&
      !joinedBefore.test(text.slice(Math.max(0, m.index - 2), m.index));
    if (british && samePrice(parseFloat(m[0].replace(/,/g, '')), price)) return true;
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
