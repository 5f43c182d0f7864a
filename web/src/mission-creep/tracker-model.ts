// The rules of the tracker list that need no screen: adding a typed symbol and
// the refresh run that walks the trackers one after another.

import { newTrackerId, type Tracker, type TrackerSourceSettings } from './tracker-store';
import { resolveSymbol, searchSymbols, type SymbolSuggestion } from './tracker-requests';

export type AddTrackerResult = { ok: true } | { ok: false; message: string; suggestions?: SymbolSuggestion[] };

export const enterSymbol = 'enter a symbol';
export const alreadyAdded = 'already added';
export const notFoundDidYouMean = 'symbol not found — did you mean…';
export const notFoundCheckSpelling = 'symbol not found — check spelling (LSE tickers may need .L)';

const hasSymbol = (trackers: readonly Tracker[], symbol: string) => trackers.some((t) => t.symbol.toUpperCase() === symbol.toUpperCase());

/**
 * The tracker that `text` names, or why there is none. The list is asked for
 * twice: before any request for the typed symbol, and once the service has
 * answered for the symbol it reported, since "vwrp" may come back as VWRP.L
 * and the list may have changed meanwhile.
 */
export async function trackerFromText(
  text: string,
  currentTrackers: () => readonly Tracker[],
  settings: TrackerSourceSettings,
): Promise<{ result: AddTrackerResult; tracker?: Tracker }> {
  const symbol = text.trim().toUpperCase();
  if (symbol === '') return { result: { ok: false, message: enterSymbol } };
  if (hasSymbol(currentTrackers(), symbol)) return { result: { ok: false, message: alreadyAdded } };
  const resolved = await resolveSymbol(symbol, settings);
  if (resolved === null) {
    const suggestions = await searchSymbols(text, settings);
    return { result: { ok: false, message: suggestions.length > 0 ? notFoundDidYouMean : notFoundCheckSpelling, suggestions } };
  }
  if (hasSymbol(currentTrackers(), resolved.symbol)) return { result: { ok: false, message: alreadyAdded } };
  const tracker: Tracker = { id: newTrackerId(), symbol: resolved.symbol, name: resolved.name, currency: resolved.currency, range: '1y' };
  return { result: { ok: true }, tracker };
}

export interface RefreshRun {
  cancel(): void;
  /** Settles when the run has fetched every tracker or stopped. */
  readonly finished: Promise<void>;
}

/**
 * Fetches the trackers strictly one after another with the settings of the
 * run's start, showing each answer as it comes. Once cancelled, the answer in
 * flight is dropped and no further tracker is fetched.
 */
export function runTrackerRefresh<A>(
  trackers: readonly Tracker[],
  settings: TrackerSourceSettings,
  fetchOne: (tracker: Tracker, settings: TrackerSourceSettings) => Promise<A>,
  show: (tracker: Tracker, answer: A) => void,
): RefreshRun {
  let cancelled = false;
  const list = trackers.slice();
  const finished = (async () => {
    for (const tracker of list) {
      if (cancelled) return;
      const answer = await fetchOne(tracker, settings);
      if (cancelled) return;
      show(tracker, answer);
    }
  })();
  return {
    cancel: () => {
      cancelled = true;
    },
    finished,
  };
}
