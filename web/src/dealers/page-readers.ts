// Turns one dealer product page into at most one price in pounds for one unit
// of a row's product. Pages are hostile input: they are only ever read as text
// or through a detached DOMParser document (no script runs, nothing loads, no
// style applies), and every scan here is linear in the page's length.
import { pageVisibleText } from '../ai/page-text';
import { isRecord } from '../shared/storage';
import { dealerFineGrams, premiumPct, type DealerRow } from './dealer-rows';
import type { HarvestPayload } from './harvest';

/** What the readers see of one page. */
export interface PageView {
  /** What a reader of the page sees, white space collapsed. */
  visible: string;
  /** JSON-LD block contents, unparsed. */
  jsonldBlocks: string[];
  /** Text searched for quantity-1 price rows. */
  qty1Source: string;
}

export interface JsonLdOffer {
  price: number;
  /** Upper-cased; "" when the page names none. */
  currency: string;
}

export interface PriceDecision {
  price: number | null;
  /** The first implausibility message met, when no price was decided. */
  boundsError: string | null;
  /** The structured-data price when no price was decided. */
  metaPrice: number | null;
}

export interface PremiumBand {
  min: number;
  max: number;
}

/** Plausible premium over melt value in percent, both bounds inclusive. */
export const premiumBands: Readonly<Record<DealerRow['metal'], PremiumBand>> = {
  gold: { min: -15, max: 50 },
  silver: { min: -15, max: 80 },
};

export const tierStepMax = 0.03;
export const buyBackLookBehind = 70;
const ambiguousRunGap = 0.01;

export const buyBackPattern = /buy[ -]?back|we\s+(?:buy|pay)|sell\s+to\s+us|sell\s+(?:my|your)/i;

export const jsonLdScriptPattern = /<script[^>]*type\s*=\s*["']application\/ld\+json["'][^>]*>([\s\S]*?)<\/script>/i;

export const quantity1RowPattern = /"quantity"\s*:\s*1\s*,\s*"price"\s*:\s*\{([^{}]*)\}/g;

/**
 * At most this many characters of a fetched page's markup go through the DOM
 * parse, after its scripts, styles, comments and inline images are cut away
 * (none of them holds visible text). What is left of a real product page is a
 * few hundred thousand characters, so the cap only bites on a huge or hostile
 * page, whose parse it keeps under about a second in WebKit.
 */
export const pageParseCap = 3_000_000;

// ------------------------------------------------------------------ page views

const scriptOpen = /<script/gi;
const scriptClose = /<\/script>/gi;
const jsonLdAt = new RegExp(jsonLdScriptPattern.source, 'iy');

function indexFrom(pattern: RegExp, text: string, from: number): number {
  pattern.lastIndex = from;
  return pattern.exec(text)?.index ?? -1;
}

/**
 * The contents of every JSON-LD script element, as `jsonLdScriptPattern`
 * matches them left to right. The pattern is tried once per tag and only where
 * a closing tag follows, so an unclosed tag or a run of "<script" cannot make
 * the search quadratic.
 */
export function jsonLdContents(html: string): string[] {
  const blocks: string[] = [];
  let pos = 0;
  let closeAt = -1;
  for (;;) {
    const open = indexFrom(scriptOpen, html, pos);
    if (open < 0) break;
    const tagEnd = html.indexOf('>', open);
    if (tagEnd < 0) break;
    if (closeAt < tagEnd) closeAt = indexFrom(scriptClose, html, tagEnd);
    if (closeAt < 0) break;
    jsonLdAt.lastIndex = open;
    const match = jsonLdAt.exec(html);
    if (match) {
      blocks.push(match[1].trim());
      pos = jsonLdAt.lastIndex;
    } else {
      // Every "<script" before the same ">" shares this tag's attributes.
      pos = tagEnd + 1;
    }
  }
  return blocks;
}

// The HTML tokenizer ends a script or style element at its first closing tag
// and a comment at its first "-->", so cutting them the same way before the
// parse leaves the visible text as the parse would give it.
const hiddenStart = /<!--|<(script|style)(?=[\s/>])/gi;
const hiddenEnd: Record<string, RegExp> = {
  '': /-->/g,
  script: /<\/script(?=[\s/>])/gi,
  style: /<\/style(?=[\s/>])/gi,
};

const dataUriRun = /[^"'\s>]*/y;
const longDataUri = 256;

// Inline images ("data:..." addresses) can be megabytes of attribute text and
// never hold visible text; each run is skipped whole, so this stays linear.
// Reads no further than it takes to give `limit` characters.
function withoutDataUris(markup: string, limit: number): string {
  const parts: string[] = [];
  let length = 0;
  let from = 0;
  for (let at = markup.indexOf('data:'); at >= 0 && length < limit; at = markup.indexOf('data:', from)) {
    dataUriRun.lastIndex = at + 5;
    dataUriRun.exec(markup);
    const end = dataUriRun.lastIndex;
    if (end - at > longDataUri) {
      parts.push(markup.slice(from, at + 5));
      length += at + 5 - from;
    } else {
      parts.push(markup.slice(from, end));
      length += end - from;
    }
    from = end;
  }
  if (length < limit) parts.push(markup.slice(from, from + limit - length));
  return parts.join('').slice(0, limit);
}

/**
 * The markup with scripts, styles, comments and long inline-image addresses
 * cut out, at most `cap` characters of it.
 */
export function parsableMarkup(html: string, cap = pageParseCap): string {
  const kept: string[] = [];
  let length = 0;
  let pos = 0;
  const keep = (raw: string) => {
    const part = withoutDataUris(raw, cap - length);
    kept.push(part);
    length += part.length;
  };
  while (length < cap) {
    hiddenStart.lastIndex = pos;
    const start = hiddenStart.exec(html);
    if (!start) {
      keep(html.slice(pos));
      break;
    }
    keep(html.slice(pos, start.index));
    const after = start.index + start[0].length;
    // "<!-->" and "<!--->" are whole (empty) comments to the tokenizer.
    const emptyComment = !start[1] && /^-?>/.exec(html.slice(after, after + 2));
    if (emptyComment) {
      pos = after + emptyComment[0].length;
      continue;
    }
    const end = hiddenEnd[(start[1] ?? '').toLowerCase()];
    end.lastIndex = after;
    const close = end.exec(html);
    // Unclosed: the rest of the page is that element, with no visible text.
    if (!close) break;
    pos = close.index + close[0].length;
    if (start[1]) {
      const tagEnd = html.indexOf('>', pos);
      pos = tagEnd < 0 ? html.length : tagEnd + 1;
    }
  }
  return kept.join('');
}

/** A directly fetched page: its visible text, its JSON-LD blocks and the whole HTML for quantity-1 rows. */
export function pageViewFromHtml(html: string): PageView {
  return {
    visible: pageVisibleText(parsableMarkup(html)),
    jsonldBlocks: jsonLdContents(html),
    qty1Source: html,
  };
}

/** A page as the hidden browser view reported it. */
export function pageViewFromHarvest(payload: HarvestPayload): PageView {
  return { visible: payload.text, jsonldBlocks: payload.jsonld, qty1Source: payload.qty1.join('\n') };
}

// -------------------------------------------------------------- structured data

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

// ----------------------------------------------------------- money on the page

const gbpDigits = new Intl.NumberFormat('en-GB', { minimumFractionDigits: 2, maximumFractionDigits: 2, useGrouping: true });

/** "£1,234.50", whatever the app currency or the device's language. */
export function formatGbp(amount: number): string {
  return `£${gbpDigits.format(amount)}`;
}

const numberOnPage = /\d[\d,]*(?:\.\d+)?/g;

/** Whether the page's text shows this amount, with commas or spaces between digit groups. */
export function shownOnPage(price: number, text: string): boolean {
  for (const m of text.matchAll(numberOnPage)) {
    if (Math.abs(parseFloat(m[0].replace(/,/g, '')) - price) < 0.005) return true;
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

function usablePerGram(gbpPerG: number | null | undefined): number | null {
  return typeof gbpPerG === 'number' && Number.isFinite(gbpPerG) && gbpPerG > 0 ? gbpPerG : null;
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

// ------------------------------------------------------------ quantity-1 rows

const rowValuePatterns = ['inc_vat', 'exc_vat'].map((key) => new RegExp(`"${key}"\\s*:\\s*"?(\\d[\\d,]*\\.?\\d*)"?`));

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

// ------------------------------------------------------------------ decision

// A currency code is three letters; a page that writes an essay there gets a short message.
const shownCurrencyMax = 12;

export function currencyMessage(currency: string): string {
  const shown = currency.length > shownCurrencyMax ? `${currency.slice(0, shownCurrencyMax)}…` : currency;
  return `Page price is in ${shown}, not GBP — enter the £ price manually`;
}

/**
 * The one-unit price of the page: its structured-data offer, else a
 * quantity-1 row, else the first tier of a price table; an offer or row counts
 * only when the page shows it and it is plausible. Throws the currency message
 * when the structured data prices the product in another currency.
 */
export function decidePagePrice(view: PageView, row: DealerRow, gbpPerG: number | null | undefined): PriceDecision {
  const offer = jsonLdOffer(view.jsonldBlocks);
  if (offer && offer.currency !== '' && offer.currency !== 'GBP') throw new Error(currencyMessage(offer.currency));
  const cluster = tierCluster(view.visible, row, gbpPerG);
  const decided = (price: number): PriceDecision => ({ price, boundsError: null, metaPrice: null });
  let firstBoundsError: string | null = null;

  if (offer && shownOnPage(offer.price, view.visible)) {
    const error = plausibilityError(offer.price, row, gbpPerG);
    if (error === null) {
      const lowerTier = cluster !== null && cluster[0] - offer.price > 0.005 && cluster.some((p) => Math.abs(p - offer.price) < 0.005);
      if (!lowerTier) return decided(offer.price);
    } else {
      firstBoundsError = error;
    }
  }

  for (const p of quantity1Prices(view.qty1Source)) {
    if (!shownOnPage(p, view.visible)) continue;
    const error = plausibilityError(p, row, gbpPerG);
    if (error === null) return decided(p);
    firstBoundsError ??= error;
  }

  if (cluster) return decided(cluster[0]);
  return { price: null, boundsError: firstBoundsError, metaPrice: offer?.price ?? null };
}
