// The offer a product page states in its JSON-LD structured data.
import { isRecord } from '../shared/storage';

export interface JsonLdOffer {
  price: number;
  /** Upper-cased; "" when the page names none. */
  currency: string;
}

export function toList(value: unknown): unknown[] {
  if (Array.isArray(value)) return value;
  return value === null || value === undefined ? [] : [value];
}

function own(node: Record<string, unknown>, key: string): unknown {
  return Object.hasOwn(node, key) ? node[key] : undefined;
}

// The digits and separators a price text starts with, once signs and white space are gone.
const leadingFigures = /^\d[\d.,'’]*/;
// Signs that the figures are not written the British way: an apostrophe between
// groups, a point before a comma, two points, or a comma with one or two
// digits after it at the end (a decimal comma).
const continentalSign = /['’]|\.\d*,|\..*\.|,\d{1,2}$/;
// What a continental amount may look like: groups of three split by an
// apostrophe (with either decimal mark) or by points (with a decimal comma, or
// a bare comma as in "1.599,-"), or plain digits with a decimal comma.
const continentalForms: readonly [RegExp, RegExp][] = [
  [/^\d{1,3}(?:['’]\d{3})+(?:[.,]\d+)?$/, /['’]/g],
  [/^\d{1,3}(?:\.\d{3})+(?:,\d{0,2})?$/, /\./g],
  [/^\d+,\d{1,2}$/, /(?!)/g],
];

/**
 * The amount of figures written the continental way ("1.599,00", "1'049,95";
 * spaces between groups are already gone), NaN when they are written some
 * other way that cannot be read for certain, or null when they show none of
 * the continental signs and are read the British way.
 */
export function continentalAmount(figures: string): number | null {
  const text = figures.replace(/\.$/, '');
  if (!continentalSign.test(text)) return null;
  for (const [form, groups] of continentalForms) {
    if (form.test(text)) return parseFloat(text.replace(groups, '').replace(',', '.'));
  }
  return NaN;
}

/**
 * A number > 0 from a number or a price text ("£1,234.50"; also "1.599,00 £"
 * or "1 298,00", read as the amounts they say); null otherwise, also for a
 * text whose figures cannot be read for certain.
 */
export function priceNumber(value: unknown): number | null {
  let n: number;
  if (typeof value === 'number') n = value;
  else if (typeof value === 'string') {
    const bare = value.replace(/[£$€\s]/g, '');
    const figures = leadingFigures.exec(bare)?.[0];
    const continental = figures === undefined ? null : continentalAmount(figures);
    n = continental ?? parseFloat(bare.replace(/,/g, ''));
  } else return null;
  return Number.isFinite(n) && n > 0 ? n : null;
}

/** Product, ProductGroup, IndividualProduct, ... in "@type" or among its items. */
export function isProductNode(node: unknown): boolean {
  if (!isRecord(node)) return false;
  return toList(own(node, '@type')).some((t) => typeof t === 'string' && t.toLowerCase().includes('product'));
}

const productPaths = ['@graph', 'mainEntity', 'itemListElement', 'item', 'hasVariant'];

/** Product nodes in pre-order; values below depth 6 are not looked at. */
export function collectProductNodes(value: unknown, found: Record<string, unknown>[], depth = 0): void {
  if (typeof value !== 'object' || value === null || depth > 6) return;
  if (Array.isArray(value)) {
    for (const item of value) collectProductNodes(item, found, depth + 1);
    return;
  }
  const node = value as Record<string, unknown>;
  if (isProductNode(node)) found.push(node);
  for (const key of productPaths) collectProductNodes(own(node, key), found, depth + 1);
}

function currencyText(value: unknown): string {
  return typeof value === 'string' ? value.trim().toUpperCase() : '';
}

/** The first offer that carries a usable price. */
export function firstOffer(offers: unknown): JsonLdOffer | null {
  for (const item of toList(offers)) {
    if (!isRecord(item)) continue;
    const first = toList(own(item, 'priceSpecification'))[0];
    const priceSpec = isRecord(first) ? first : {};
    const price = priceNumber(own(item, 'price')) ?? priceNumber(own(priceSpec, 'price')) ?? priceNumber(own(item, 'lowPrice'));
    if (price === null) continue;
    const currency = currencyText(own(item, 'priceCurrency')) || currencyText(own(priceSpec, 'priceCurrency'));
    return { price, currency };
  }
  return null;
}

export function jsonLdOffer(blocks: readonly string[]): JsonLdOffer | null {
  for (const block of blocks) {
    let parsed: unknown;
    try {
      parsed = JSON.parse(block);
    } catch {
      continue;
    }
    const nodes: Record<string, unknown>[] = [];
    collectProductNodes(parsed, nodes);
    for (const node of nodes) {
      const offer = firstOffer(own(node, 'offers'));
      if (offer) return offer;
    }
  }
  return null;
}
