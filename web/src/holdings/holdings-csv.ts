// The holdings as a spreadsheet CSV: one line per item, oldest first. Not
// re-importable; the JSON backup is the file that restores.
import { goldOtherCoinTypes, silverCoinTypes, typeLabelOf } from '../domain/coin-types';
import { itemSourceText, ledgerIds, purchaseDateMs, type HoldingItem, type LedgerId, type Ledgers } from './ledgers';
import { formatUkDate } from '../shared/dates';

export const holdingsCsvFileName = 'metal-holding.csv';

// A spreadsheet runs a cell beginning with one of these as a formula; sources
// may come from someone else's backup.
const formulaStart = /^[=+\-@\t\r]/;

/** The value as one CSV field: quoted when needed, a would-be formula neutralised by a leading apostrophe. */
export function csvField(value: unknown): string {
  // eslint-disable-next-line @typescript-eslint/no-base-to-string -- any cell value, written as it reads
  const text = String(value ?? '');
  const formula = formulaStart.test(text);
  if (!formula && !/[",\n\r]/.test(text)) return text;
  return `"${formula ? "'" : ''}${text.replaceAll('"', '""')}"`;
}

function csvType(ledger: LedgerId, item: HoldingItem): string {
  if (ledger === 'sov') return 'Sovereign';
  if (ledger === 'silver') return typeLabelOf(silverCoinTypes, item.type, item.grams);
  if (item.type === 'custom') return typeLabelOf(goldOtherCoinTypes, item.type, item.grams);
  return item.type === 'half' ? 'Half Britannia' : 'Britannia';
}

/**
 * The CSV text, or null when every ledger is empty. Items are sorted by date,
 * oldest first; items of one date, and the undated ones (which come last),
 * keep the ledger order.
 */
export function buildHoldingsCsv(ledgers: Ledgers, currencyCode: string): string | null {
  const rows = ledgerIds.flatMap((ledger) => ledgers[ledger].map((item) => ({ ledger, item, ms: purchaseDateMs(item) })));
  if (rows.length === 0) return null;
  rows.sort((a, b) => (a.ms ?? Infinity) - (b.ms ?? Infinity) || 0);
  const lines = [`Date,Source,Metal,Type,Price (${currencyCode})`];
  for (const { ledger, item } of rows) {
    const fields = [formatUkDate(item.date), itemSourceText(item), ledger === 'silver' ? 'Silver' : 'Gold', csvType(ledger, item)].map(
      csvField,
    );
    lines.push(`${fields.join(',')},${item.price.toFixed(2)}`);
  }
  return `${lines.join('\n')}\n`;
}
