import { useState, useSyncExternalStore } from 'react';
import { type RecordsReport, recordsReport, recordsRestored, recordsUnsaved, subscribeRecordsUnsaved } from '../native/records';
import { recordNotKeptMessage } from '../shared/storage';

export const recordsRestoredText =
  'Your stored records could not be read at this start, so they were brought back from the copy kept at the last start.';

/** What the start found of the records, in the words the user reads; empty when all was well. */
export function recordsReportTexts(r: RecordsReport): string[] {
  const out: string[] = [];
  if (r.lost.length > 0)
    out.push('Your stored records could not be read at this start and no good copy of them was kept, so the app starts without them.');
  if (r.merged.length > 0)
    out.push('Your stored records had been replaced while the app last ran; the records kept before were joined with the new ones.');
  if (r.saltPutBack) out.push('The file that finds your stored records had been changed, so the one kept before was put back.');
  if (r.untrusted.length > 0)
    out.push('A copy of your records could have been written by another user of this computer, so it was not used.');
  if (r.aside.length > 0 && r.asideFolder) out.push(`The damaged files were moved to ${r.asideFolder}, not deleted.`);
  return out;
}

/** Says, until dismissed, that the host put the records back from its copy, and what else it found. */
export function RecordsRestoredNotice({ onDismiss, restored, more }: { onDismiss: () => void; restored: boolean; more: string[] }) {
  return (
    <div className="records-restored" role="status">
      <span>{[...(restored ? [recordsRestoredText] : []), ...more].join(' ')}</span>
      <button type="button" className="records-restored-close" aria-label="Dismiss" onClick={onDismiss}>
        ✕
      </button>
    </div>
  );
}

/** Whether the notice shows, and what it says: once per page, from the host's word at load. */
export function useRecordsRestoredNotice(): [boolean, () => void, boolean, string[]] {
  const [restored] = useState(recordsRestored);
  const [more] = useState(() => recordsReportTexts(recordsReport()));
  const [shown, setShown] = useState(() => restored || more.length > 0);
  return [shown, () => setShown(false), restored, more];
}

/** Lasting while the host says a change is not yet kept on disk. */
export function useRecordsUnsaved(): boolean {
  return useSyncExternalStore(subscribeRecordsUnsaved, recordsUnsaved, () => false);
}

export function RecordsUnsavedNotice() {
  return (
    <div className="records-restored records-unsaved" role="alert">
      <span>{recordNotKeptMessage}</span>
    </div>
  );
}
