// The road of one dealer price: the product page fetched directly, then (in
// the desktop application) rendered in the hidden browser view, then read by
// the user's AI service, each only when the ones before gave no price. Nothing
// of the page outlives the call but the decided number, and nothing of it is
// logged.
import { withTimeout } from '../shared/time-limit';
import { aiDealerPrice } from '../domain/ai-questions';
import { loadAiSettings, type AiSettings } from '../domain/ai-settings';
import { buildAiPageText } from '../domain/page-text';
import { HttpError, hostOf, netFetch } from '../native/net';
import { isDesktopApp } from '../native/platform';
import type { DealerMethod, DealerPrice, DealerRow } from '../domain/dealer-rows';
import { fetchPageInBrowserView, type HarvestPayload } from './harvest';
import { decidePagePrice, type PriceDecision } from './page-decision';
import { formatGbp, hasPoundPrice, plausibilityError, shownOnPage } from './page-money';
import { pageViewFromHarvest, pageViewFromHtml, type PageView } from './page-view';

export const dealerFetchTimeoutMs = 20_000;
export const dealerUserAgent =
  'Mozilla/5.0 (Macintosh; Intel Mac OS X 10_15_7) AppleWebKit/605.1.15 (KHTML, like Gecko) Version/17.4 Safari/605.1.15';

export const manualHint = ' — enter the price manually';
export const botProtectionMessage = "Blocked by the dealer's bot protection — enter the price manually";
export const browserSawNoPrices = 'the browser view saw no £ prices on the rendered page';

/** GETs a dealer page as a desktop browser would; fails on a refusal or any status outside 2xx. */
export async function fetchDealerPage(url: string): Promise<string> {
  return withTimeout(dealerFetchTimeoutMs, async (signal) => {
    const res = await netFetch(url, {
      method: 'GET',
      headers: [
        ['Accept', 'text/html,application/xhtml+xml'],
        ['User-Agent', dealerUserAgent],
      ],
      signal,
    });
    if (res.status === 403 || res.status === 503) throw new Error(botProtectionMessage);
    if (!res.ok) throw new HttpError(res.status, hostOf(url));
    return res.text();
  });
}

/** The message without its trailing " — enter the price manually", so notes can be joined before it is added back once. */
export function stripManualHint(message: string): string {
  return message.endsWith(manualHint) ? message.slice(0, -manualHint.length) : message;
}

/** What `readDealerPrice` reaches outside itself; tests replace them. */
export interface DealerRoutes {
  fetchPage(url: string): Promise<string>;
  isDesktop(): boolean;
  browserView(url: string): Promise<HarvestPayload>;
  loadAiSettings(): AiSettings;
  askAi(settings: AiSettings, label: string, pageText: string): Promise<number | null>;
  now(): number;
}

export const dealerRoutes: DealerRoutes = {
  fetchPage: fetchDealerPage,
  isDesktop: isDesktopApp,
  browserView: fetchPageInBrowserView,
  loadAiSettings,
  askAi: aiDealerPrice,
  now: Date.now,
};

function asError(failure: unknown): Error {
  return failure instanceof Error ? failure : new Error(String(failure));
}

/**
 * Reads the current price of one unit of the row's product from its page:
 * resolves with a `DealerPrice` ("jsonld", "web" or "ai"), or rejects with an
 * Error whose message is the text to show under the row. `gbpPerG` is the
 * current price of one gram of the row's metal in pounds, or null while none
 * is known (nothing is then refused as implausible). Stores nothing.
 */
export async function readDealerPrice(
  row: DealerRow,
  gbpPerG: number | null | undefined,
  routes: DealerRoutes = dealerRoutes,
): Promise<DealerPrice> {
  // The readers already judged every price they decide; this also covers a
  // tier price at the band's very edge, so no route can hand back one that
  // plausibilityError refuses.
  const accept = (gbp: number, method: DealerMethod): DealerPrice => {
    const error = plausibilityError(gbp, row, gbpPerG);
    if (error !== null) throw new Error(error);
    return { gbp, at: routes.now(), method };
  };

  let direct: PageView | null = null;
  let directFailure: Error | null = null;
  try {
    direct = pageViewFromHtml(await routes.fetchPage(row.url));
  } catch (failure) {
    directFailure = asError(failure);
  }

  let directDecision: PriceDecision | null = null;
  if (direct) {
    directDecision = decidePagePrice(direct, row, gbpPerG);
    // A page priced in another currency ends the check here.
    if (directDecision.kind === 'otherCurrency') throw new Error(directDecision.message);
    if (directDecision.kind === 'priced') return accept(directDecision.price, 'jsonld');
  }

  let browser: PageView | null = null;
  let browserDecision: PriceDecision | null = null;
  let browserNote: string | null = null;
  if (routes.isDesktop()) {
    try {
      const report = await routes.browserView(row.url);
      if (report.ok) {
        browser = pageViewFromHarvest(report);
        const decision = decidePagePrice(browser, row, gbpPerG);
        if (decision.kind === 'otherCurrency') browserNote = stripManualHint(decision.message);
        else browserDecision = decision;
      } else {
        browserNote = browserSawNoPrices;
      }
    } catch (failure) {
      browserNote = stripManualHint(asError(failure).message);
    }
    if (browserDecision?.kind === 'priced') return accept(browserDecision.price, 'web');
  }

  const view = browser ?? direct;
  if (!view) {
    const notes = [directFailure ? stripManualHint(directFailure.message) : '', browserNote ?? ''].filter((n) => n !== '');
    throw new Error(`${notes.length > 0 ? notes.join('; ') : "Couldn't read the page"}${manualHint}`);
  }

  const boundsError = browserDecision?.boundsError ?? directDecision?.boundsError ?? null;
  if (boundsError !== null) throw new Error(boundsError);

  const decision = browserDecision ?? directDecision;
  const metaPrice = decision?.metaPrice ?? null;
  const suffix = view === browser ? ' (even in the browser view)' : '';

  if (!hasPoundPrice(view.visible)) {
    const head =
      metaPrice !== null
        ? `The page's metadata says ${formatGbp(metaPrice)} but the visible page shows no £ prices at all (likely built by JavaScript)`
        : "No £ prices in the page's HTML — they are likely built by JavaScript";
    throw new Error(`${head}${browserNote !== null ? `, and ${browserNote}` : ''}${manualHint}`);
  }

  const settings = routes.loadAiSettings();
  if (settings.provider === 'off') {
    throw new Error(
      metaPrice !== null
        ? `The page's metadata says ${formatGbp(metaPrice)} but no such price is shown on the page${suffix} — set up AI extraction in ⚙ Data Sources, or enter the £ price manually`
        : `No readable product price on this page${suffix} — set up AI extraction in ⚙ Data Sources, or enter the price manually`,
    );
  }

  const price = await routes.askAi(settings, row.label, buildAiPageText(view.visible, view.jsonldBlocks));
  if (price === null) throw new Error('The AI found no single-unit £ price on this page — enter it manually');
  if (!shownOnPage(price, view.visible)) {
    throw new Error(`The AI answered ${formatGbp(price)} but that price is nowhere on the page — enter it manually`);
  }
  return accept(price, 'ai');
}
