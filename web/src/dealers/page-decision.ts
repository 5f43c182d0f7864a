// The one-unit price of a product page, decided from what the readers found.
import type { DealerRow } from '../domain/dealer-rows';
import { halfPenny, plausibilityError, samePrice, shownOnPage } from './page-money';
import { jsonLdOffer } from './page-offer';
import { quantity1Prices, tierCluster } from './page-tiers';
import type { PageView } from './page-view';

/**
 * What one page view gives: a price; no price, with the first implausibility
 * message met and the structured-data price for the pipeline's wording; or a
 * refusal because the structured data prices the product in another currency.
 */
export type PriceDecision =
  | { kind: 'priced'; price: number; boundsError: null; metaPrice: null }
  | { kind: 'unpriced'; price: null; boundsError: string | null; metaPrice: number | null }
  | { kind: 'otherCurrency'; price: null; boundsError: null; metaPrice: null; message: string };

// A currency code is three letters; a page that writes an essay there gets a short message.
const shownCurrencyMax = 12;

export function currencyMessage(currency: string): string {
  const shown = currency.length > shownCurrencyMax ? `${currency.slice(0, shownCurrencyMax)}…` : currency;
  return `Page price is in ${shown}, not GBP — enter the £ price manually`;
}

/**
 * The one-unit price of the page: its structured-data offer, else a
 * quantity-1 row, else the first tier of a price table; an offer or row counts
 * only when the page shows it and it is plausible. An offer in another
 * currency refuses the page before any price is looked at.
 */
export function decidePagePrice(view: PageView, row: DealerRow, gbpPerG: number | null | undefined): PriceDecision {
  const offer = jsonLdOffer(view.jsonldBlocks);
  if (offer && offer.currency !== '' && offer.currency !== 'GBP') {
    return { kind: 'otherCurrency', price: null, boundsError: null, metaPrice: null, message: currencyMessage(offer.currency) };
  }
  const cluster = tierCluster(view.visible, row, gbpPerG);
  const decided = (price: number): PriceDecision => ({ kind: 'priced', price, boundsError: null, metaPrice: null });
  let firstBoundsError: string | null = null;

  if (offer && shownOnPage(offer.price, view.visible)) {
    const error = plausibilityError(offer.price, row, gbpPerG);
    if (error === null) {
      const lowerTier = cluster !== null && cluster[0] - offer.price > halfPenny && cluster.some((p) => samePrice(p, offer.price));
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
  return { kind: 'unpriced', price: null, boundsError: firstBoundsError, metaPrice: offer?.price ?? null };
}
