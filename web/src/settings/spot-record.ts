// What the settings panel says about the spot-price record, and how it reads
// a CSV file back in. No React here.
import { parseSpotHistoryCsv } from '../domain/spot-csv';
import { newSampleCount, type SpotSample } from '../domain/spot-samples';
import { lazily } from '../shared/lazily';
import { failureMessage } from '../shared/failure-text';

export interface SpotRecord {
  gold: readonly SpotSample[];
  silver: readonly SpotSample[];
}

const countFormat = lazily(() => new Intl.NumberFormat('en-GB'));
const dateFormat = lazily(() => new Intl.DateTimeFormat('en-GB', { day: '2-digit', month: '2-digit', year: 'numeric' }));

function archiveSummary(list: readonly SpotSample[]): string {
  if (list.length === 0) return 'none yet';
  let first = list[0].time;
  for (const s of list) if (s.time < first) first = s.time;
  return `${countFormat().format(list.length)} since ${dateFormat().format(first)}`;
}

/** "Gold 1,234 since 05/03/2024 · Silver none yet". */
export function spotRecordStats(record: SpotRecord): string {
  return `Gold ${archiveSummary(record.gold)} · Silver ${archiveSummary(record.silver)}`;
}

/** Larger than any record this app writes (two full archives are about 8 MB). */
export const maxImportBytes = 50 * 1024 * 1024;
export const importTooLarge = 'That file is larger than 50 MB — too large to be a spot-price backup, so it was not read';
export const importUnreadable = 'Could not read the file';

export interface SpotImport {
  /** The notice to show. */
  notice: string;
  /** The rows to merge, or null when nothing may change. */
  rows: SpotRecord | null;
}

/** Reads a picked file against the current record; never rejects. */
export async function readSpotImport(file: Blob, current: SpotRecord): Promise<SpotImport> {
  if (file.size > maxImportBytes) return { notice: importTooLarge, rows: null };
  let text: string;
  try {
    text = await file.text();
  } catch {
    return { notice: importUnreadable, rows: null };
  }
  let rows: SpotRecord;
  try {
    rows = parseSpotHistoryCsv(text);
  } catch (e) {
    return { notice: failureMessage(e), rows: null };
  }
  // Counted over the merged record after its cap, so rows that would fall away
  // at once are never reported as added.
  const g = newSampleCount(current.gold, rows.gold);
  const s = newSampleCount(current.silver, rows.silver);
  const fresh = unrecordedTimes(current.gold, rows.gold) + unrecordedTimes(current.silver, rows.silver);
  const notes: string[] = [];
  const cut = fresh - g - s;
  if (cut > 0)
    notes.push(`${countFormat().format(cut)} older ${cut === 1 ? 'sample' : 'samples'} left out — each metal keeps its newest 100,000`);
  if (fresh < rows.gold.length + rows.silver.length) notes.push('rest already present');
  const rest = notes.length > 0 ? ` (${notes.join('; ')})` : '';
  return { notice: `Merged in ${g} new gold + ${s} new silver samples${rest}`, rows };
}

/** How many distinct times of the file are not recorded yet, before the cap. */
function unrecordedTimes(current: readonly SpotSample[], imported: readonly SpotSample[]): number {
  const recorded = new Set(current.map((sample) => sample.time));
  const fresh = new Set<number>();
  for (const sample of imported) if (!recorded.has(sample.time)) fresh.add(sample.time);
  return fresh.size;
}
