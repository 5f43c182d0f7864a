// The spot-price record: how much there is, its export as CSV through the
// save dialog and a CSV merged back in from a file.
import { type ChangeEvent, useState } from 'react';
import { spotHistoryCsv, spotHistoryFileName } from '../domain/spot-csv';
import { saveCsvFile } from '../native/files';
import { readSpotImport, type SpotRecord, spotRecordStats } from './spot-record';
import { failureMessage } from '../shared/failure-text';

export interface PriceHistorySectionProps {
  history: SpotRecord;
  /** The record is still being read from disk; export and import wait for it. */
  reading?: boolean;
  onImport: (rows: SpotRecord) => void;
}

export const recordStillReadingNotice = 'The price record is still being read from disk — try again in a moment.';

export function PriceHistorySection({ history, reading = false, onImport }: PriceHistorySectionProps) {
  const [notice, setNotice] = useState('');
  const hasSamples = history.gold.length > 0 || history.silver.length > 0;

  const exportCsv = async () => {
    if (reading) {
      setNotice(recordStillReadingNotice);
      return;
    }
    const csv = spotHistoryCsv(history.gold, history.silver);
    if (csv === null) return;
    try {
      const path = await saveCsvFile(spotHistoryFileName, csv);
      if (path !== '') setNotice(`Exported to ${path}`);
    } catch (e) {
      setNotice(failureMessage(e));
    }
  };

  const importCsv = async (event: ChangeEvent<HTMLInputElement>) => {
    const input = event.currentTarget;
    const file = input.files?.[0];
    // Cleared at once, so that picking the same file again is a change.
    input.value = '';
    if (!file) return;
    if (reading) {
      setNotice(recordStillReadingNotice);
      return;
    }
    const result = await readSpotImport(file, history);
    if (result.rows) onImport(result.rows);
    setNotice(result.notice);
  };

  return (
    <div className="settings-row">
      <span className="source-label">Price history — the charts&apos; record</span>
      <div className="history-stats">{spotRecordStats(history)}</div>
      {hasSamples && (
        <button type="button" className="restore-btn" onClick={() => void exportCsv()}>
          Export CSV backup
        </button>
      )}
      <input type="file" accept=".csv,text/csv" title="Import a backup CSV" onChange={(e) => void importCsv(e)} />
      {notice !== '' && <div className="import-notice">{notice}</div>}
      <p className="settings-note">
        Every 5-minute spot sample this app has recorded, kept only on this device — this is what the price charts draw from, and it grows
        for as long as you use the app. Export writes one CSV of both metals (it also opens in Numbers/Excel); choosing a backup file merges
        it in without touching anything recorded here.
      </p>
    </div>
  );
}
