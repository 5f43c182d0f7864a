// Readers of the feed services' replies. Each returns its record, or null when
// the reply is not in its shape.

import { isRecord } from '../shared/storage';
import type { FxRates, SpotQuote } from '../domain/feed-types';
import { usableNumber } from '../shared/numbers';

export function parseGoldApiSpot(reply: unknown): SpotQuote | null {
  if (!isRecord(reply)) return null;
  const price = usableNumber(reply.price);
  if (price === null) return null;
  return { usdPerOz: price, updatedAt: typeof reply.updatedAt === 'string' ? reply.updatedAt : null };
}

export function parseSwissquoteSpot(reply: unknown): SpotQuote | null {
  if (!Array.isArray(reply) || !isRecord(reply[0])) return null;
  const first = reply[0];
  const profiles = first.spreadProfilePrices;
  if (!Array.isArray(profiles) || !isRecord(profiles[0])) return null;
  const bid = usableNumber(profiles[0].bid);
  const ask = usableNumber(profiles[0].ask);
  if (bid === null || ask === null) return null;
  const ts = usableNumber(first.ts);
  let updatedAt: string | null = null;
  if (ts !== null) {
    const date = new Date(ts);
    updatedAt = Number.isNaN(date.getTime()) ? null : date.toISOString();
  }
  return { usdPerOz: (bid + ask) / 2, updatedAt };
}

/** `regularMarketPrice` of a finance-chart reply. */
export function parseChartPrice(reply: unknown): number | null {
  if (!isRecord(reply) || !isRecord(reply.chart)) return null;
  const result = reply.chart.result;
  if (!Array.isArray(result) || !isRecord(result[0]) || !isRecord(result[0].meta)) return null;
  return usableNumber(result[0].meta.regularMarketPrice);
}

export function parseRates(reply: unknown): FxRates | null {
  if (!isRecord(reply) || !isRecord(reply.rates)) return null;
  const rates: Record<string, number> = {};
  let kept = 0;
  for (const [code, value] of Object.entries(reply.rates)) {
    const rate = usableNumber(value);
    if (rate !== null) {
      rates[code] = rate;
      kept += 1;
    }
  }
  if (kept === 0) return null;
  return { rates, date: typeof reply.date === 'string' ? reply.date : '' };
}
