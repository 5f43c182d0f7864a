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

/** A number > 0 from a number or a price text ("£1,234.50"); null otherwise. */
export function priceNumber(value: unknown): number | null {
  let n: number;
  if (typeof value === 'number') n = value;
  else if (typeof value === 'string') n = parseFloat(value.replace(/[£$€,\s]/g, ''));
  else return null;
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
