import { useState } from 'react';
import { recordsRestored } from '../native/records';

export const recordsRestoredText =
  'Your stored records could not be read at this start, so they were brought back from the copy kept at the last start.';

/** Says, until dismissed, that the host put the records back from its copy. */
export function RecordsRestoredNotice({ onDismiss }: { onDismiss: () => void }) {
  return (
    <div className="records-restored" role="status">
      <span>{recordsRestoredText}</span>
      <button type="button" className="records-restored-close" aria-label="Dismiss" onClick={onDismiss}>
        ✕
      </button>
    </div>
  );
}

/** Whether the notice shows: once per page, from the host's word at load. */
export function useRecordsRestoredNotice(): [boolean, () => void] {
  const [shown, setShown] = useState(recordsRestored);
  return [shown, () => setShown(false)];
}
