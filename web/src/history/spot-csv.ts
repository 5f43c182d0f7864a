// The spot-price record as CSV: "Time,Metal,USD per oz", one sample a line.
// The format has no quoting: every field is a time, a metal word or a number,
// and the reader splits at every comma, so no CSV library is used.

import type { SpotSample } from './spot-samples';
import { isSampleTime } from './spot-samples';

export const spotHistoryFileName = 'spot-price-history.csv';
export const spotHistoryCsvHeader = 'Time,Metal,USD per oz';
export const noSpotHistoryRows = 'No spot-history rows found — expected Time,Metal,USD per oz';

/** The CSV of both archives by time (gold first at equal times), or null when both are empty. */
export function spotHistoryCsv(gold: readonly SpotSample[], silver: readonly SpotSample[]): string | null {
  const rows: { time: number; metal: string; price: number }[] = [];
  // A time that is no date cannot be written; it never comes from a load or an import.
  for (const s of gold) if (isSampleTime(s.time)) rows.push({ time: s.time, metal: 'Gold', price: s.price });
  for (const s of silver) if (isSampleTime(s.time)) rows.push({ time: s.time, metal: 'Silver', price: s.price });
  if (rows.length === 0) return null;
  rows.sort((a, b) => a.time - b.time);
  const lines = [spotHistoryCsvHeader];
  for (const row of rows) lines.push(`${new Date(row.time).toISOString()},${row.metal},${String(row.price)}`);
  return lines.join('\n');
}

function readTime(field: string): number | null {
  const text = field.trim();
  const time = /^[0-9]{10,}$/.test(text) ? Number(text) : Date.parse(text);
  return isSampleTime(time) ? time : null;
}

export interface SpotHistoryImport {
  gold: SpotSample[];
  silver: SpotSample[];
}

/** Both metals' rows of a CSV, in file order; throws when there is none. */
export function parseSpotHistoryCsv(text: string): SpotHistoryImport {
  const result: SpotHistoryImport = { gold: [], silver: [] };
  for (const raw of text.split('\n')) {
    const line = raw.endsWith('\r') ? raw.slice(0, -1) : raw;
    const fields = line.split(',');
    if (fields.length < 3) continue;
    const metal = fields[1].trim().toLowerCase();
    if (metal !== 'gold' && metal !== 'silver') continue;
    const time = readTime(fields[0]);
    if (time === null) continue;
    const price = Number(fields[2]);
    if (!Number.isFinite(price) || price <= 0) continue;
    result[metal].push({ price, time });
  }
  if (result.gold.length === 0 && result.silver.length === 0) throw new Error(noSpotHistoryRows);
  return result;
}
