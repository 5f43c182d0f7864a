// The spot-price record as CSV: "Time,Metal,USD per oz", one sample a line.
// The format has no quoting: every field is a time, a metal word or a number,
// and the reader splits at every comma, so no CSV library is used.

import { isUsableTime } from '../shared/times';
import type { SpotSample } from './spot-samples';

export const spotHistoryFileName = 'spot-price-history.csv';
export const spotHistoryCsvHeader = 'Time,Metal,USD per oz';
export const noSpotHistoryRows = 'No spot-history rows found — expected Time,Metal,USD per oz';

const twoDigits = Array.from({ length: 100 }, (_, i) => String(i).padStart(2, '0'));
const lastIsoMs = 253_402_300_800_000; // 10000-01-01T00:00:00.000Z

/**
 * `new Date(ms).toISOString()`, computed from the number itself for whole
 * milliseconds from 1970 to 9999: the platform's formatter costs microseconds
 * a row, which a 200,000-row export feels.
 */
export function isoUtc(ms: number): string {
  if (!Number.isInteger(ms) || ms < 0 || ms >= lastIsoMs) return new Date(ms).toISOString();
  const days = Math.floor(ms / 86_400_000);
  let rest = ms - days * 86_400_000;
  const hours = Math.floor(rest / 3_600_000);
  rest -= hours * 3_600_000;
  const minutes = Math.floor(rest / 60_000);
  rest -= minutes * 60_000;
  const seconds = Math.floor(rest / 1000);
  const millis = rest - seconds * 1000;
  // Civil date from a day count (days since 0000-03-01 in 400-year eras).
  const z = days + 719_468;
  const era = Math.floor(z / 146_097);
  const doe = z - era * 146_097;
  const yoe = Math.floor((doe - Math.floor(doe / 1460) + Math.floor(doe / 36_524) - Math.floor(doe / 146_096)) / 365);
  const doy = doe - (365 * yoe + Math.floor(yoe / 4) - Math.floor(yoe / 100));
  const mp = Math.floor((5 * doy + 2) / 153);
  const day = doy - Math.floor((153 * mp + 2) / 5) + 1;
  const month = mp < 10 ? mp + 3 : mp - 9;
  const year = yoe + era * 400 + (month <= 2 ? 1 : 0);
  const ms3 = millis < 10 ? `00${millis}` : millis < 100 ? `0${millis}` : String(millis);
  return `${year}-${twoDigits[month]}-${twoDigits[day]}T${twoDigits[hours]}:${twoDigits[minutes]}:${twoDigits[seconds]}.${ms3}Z`;
}

const exportForm = /^\d{4}-\d{2}-\d{2}T\d{2}:\d{2}:\d{2}\.\d{3}Z$/;

// The export's own form is read without the platform's date parser (slow per
// row); the result is kept only when it writes back to the very same text,
// so every other text still gets the parser's reading.
function readDate(text: string): number {
  if (exportForm.test(text)) {
    const t = Date.UTC(
      Number(text.slice(0, 4)),
      Number(text.slice(5, 7)) - 1,
      Number(text.slice(8, 10)),
      Number(text.slice(11, 13)),
      Number(text.slice(14, 16)),
      Number(text.slice(17, 19)),
      Number(text.slice(20, 23)),
    );
    if (isoUtc(t) === text) return t;
  }
  return Date.parse(text);
}

/** The CSV of both archives by time (gold first at equal times), or null when both are empty. */
export function spotHistoryCsv(gold: readonly SpotSample[], silver: readonly SpotSample[]): string | null {
  const rows: { time: number; metal: string; price: number }[] = [];
  // A time that is no date cannot be written; it never comes from a load or an import.
  for (const s of gold) if (isUsableTime(s.time)) rows.push({ time: s.time, metal: 'Gold', price: s.price });
  for (const s of silver) if (isUsableTime(s.time)) rows.push({ time: s.time, metal: 'Silver', price: s.price });
  if (rows.length === 0) return null;
  rows.sort((a, b) => a.time - b.time);
  const lines = [spotHistoryCsvHeader];
  for (const row of rows) lines.push(`${isoUtc(row.time)},${row.metal},${String(row.price)}`);
  return lines.join('\n');
}

function readTime(field: string): number | null {
  const text = field.trim();
  const time = /^[0-9]{10,}$/.test(text) ? Number(text) : readDate(text);
  return isUsableTime(time) ? time : null;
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
