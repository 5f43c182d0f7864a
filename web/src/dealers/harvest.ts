// The page side of the browser-view route: asks the native side to read a
// dealer page in a hidden web view and turns its report into a well-formed
// HarvestPayload, whatever the report holds.
import { callNativeCommand } from '../native/bridge';

/** What the page-harvest script reports about a dealer page. */
export interface HarvestPayload {
  /** True exactly when `reason` is "prices-found". */
  ok: boolean;
  /** "prices-found" or "timeout-no-prices". */
  reason: string;
  url: string;
  title: string;
  /** The page's visible text, white space collapsed. */
  text: string;
  /** Its JSON-LD blocks. */
  jsonld: string[];
  /** Its quantity-1 price rows. */
  qty1: string[];
}

/** The argument object of `webview_fetch_page`. */
export interface FetchPageArgs {
  url: string;
}

/** The value's text items in order when it is a list, otherwise none. */
export function stringList(value: unknown): string[] {
  return Array.isArray(value) ? value.filter((v): v is string => typeof v === 'string') : [];
}

function text(value: unknown): string {
  return typeof value === 'string' ? value : '';
}

/** A reply of any shape as a HarvestPayload: missing or mistyped fields become empty. */
export function normaliseHarvestPayload(reply: unknown): HarvestPayload {
  const r = reply !== null && typeof reply === 'object' && !Array.isArray(reply) ? (reply as Record<string, unknown>) : {};
  return {
    ok: r.ok === true,
    reason: text(r.reason),
    url: text(r.url),
    title: text(r.title),
    text: text(r.text),
    jsonld: stringList(r.jsonld),
    qty1: stringList(r.qty1),
  };
}

/**
 * Reads a dealer page in the desktop application's hidden browser view.
 * Rejects with the native side's message unchanged.
 */
export async function fetchPageInBrowserView(url: string): Promise<HarvestPayload> {
  const args: FetchPageArgs = { url };
  const reply = await callNativeCommand<unknown>('webview_fetch_page', args);
  return normaliseHarvestPayload(reply);
}
