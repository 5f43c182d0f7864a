// The card's "💾": the JSON backup and then the CSV, each through the save
// dialog (a download outside the application), and the notice that says what
// was saved.
import { saveCsvFile, saveJsonFile } from '../native/files';
import { failureMessage } from '../shared/failure-text';
import { backupFileName, buildBackupJson } from './backup';
import { buildHoldingsCsv, holdingsCsvFileName } from './holdings-csv';
import type { Ledgers } from './ledgers';
import type { WeeklyMetricEntry } from './weekly-history';

export interface HoldingsToSave {
  ledgers: Ledgers;
  /** The stored PIN hash, read afresh. */
  pinHash: string | null;
  history: readonly WeeklyMetricEntry[];
  currencyCode: string;
}

/** Both resolve with the path written, or "" when the user cancels. */
export interface HoldingsFileSavers {
  saveJsonFile: (defaultName: string, text: string) => Promise<string>;
  saveCsvFile: (defaultName: string, text: string) => Promise<string>;
}

const nativeSavers: HoldingsFileSavers = { saveJsonFile, saveCsvFile };

/**
 * Saves the backup, then the CSV, and gives the save notice ("" clears it);
 * null when there is nothing to save and the notice stays as it is. Cancelling
 * the backup's dialog skips the CSV's.
 */
export async function saveHoldingsBackup(holdings: HoldingsToSave, savers: HoldingsFileSavers = nativeSavers): Promise<string | null> {
  let backup: string | null;
  let csv: string | null;
  try {
    backup = buildBackupJson(holdings.ledgers, holdings.pinHash, holdings.history);
    csv = buildHoldingsCsv(holdings.ledgers, holdings.currencyCode);
  } catch (failure) {
    return `Backup failed: ${failureMessage(failure)}`;
  }
  if (backup === null && csv === null) return null;
  const saved: string[] = [];
  if (backup !== null) {
    try {
      if ((await savers.saveJsonFile(backupFileName, backup)) === '') return '';
    } catch (failure) {
      return `Backup failed: ${failureMessage(failure)}`;
    }
    saved.push('backup');
  }
  if (csv !== null) {
    try {
      if ((await savers.saveCsvFile(holdingsCsvFileName, csv)) !== '') saved.push('CSV');
    } catch (failure) {
      // The backup is on disk; saying "Backup failed" would send the user to redo it.
      return saved.length > 0 ? `Saved backup; CSV failed: ${failureMessage(failure)}` : `Backup failed: ${failureMessage(failure)}`;
    }
  }
  return saved.length > 0 ? `Saved ${saved.join(' + ')}` : '';
}
