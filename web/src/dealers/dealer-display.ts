// The small texts of a dealer row: host, reading time, method, age, premium.
import type { DealerMethod, DealerPrice } from '../domain/dealer-rows';
import { lazily } from '../shared/lazily';

export const staleReadingMs = 6 * 60 * 60_000;

export const dealerMethodLabels: Record<DealerMethod, string> = {
  jsonld: 'page data',
  web: 'browser view',
  ai: 'AI',
  manual: 'manual',
};

/** The page's host (and port) without a leading "www."; "" when the address does not parse. */
export function urlHostLabel(url: string): string {
  try {
    return new URL(url).host.replace(/^www\./, '');
  } catch {
    return '';
  }
}

const readingTime = lazily(
  () =>
    new Intl.DateTimeFormat('en-GB', {
      day: '2-digit',
      month: '2-digit',
      hour: '2-digit',
      minute: '2-digit',
      hourCycle: 'h23',
    }),
);

/** Local "dd/mm, HH:MM". */
export function formatReadingTime(at: number): string {
  return readingTime().format(new Date(at));
}

export function isStaleReading(price: DealerPrice, now: number): boolean {
  return now - price.at > staleReadingMs;
}

/** "+11.7%", "+0.0%", "-2.3%"; `atOrBelowMelt` picks the green colour. */
export function premiumText(pct: number): { text: string; atOrBelowMelt: boolean } {
  return { text: `${pct >= 0 ? '+' : ''}${pct.toFixed(1)}%`, atOrBelowMelt: pct <= 0 };
}
