// The restore dialog: a backup from a chosen file or pasted text, what it
// holds, and the choice of replacing the ledgers or merging into them.
import { useRef, useState, type ChangeEvent } from 'react';
import { backupSummary, backupTooLargeMessage, maxBackupBytes, readBackup, type BackupContents, type RestoreMode } from './backup';

export interface RestoreDialogProps {
  onApply: (contents: BackupContents, mode: RestoreMode) => void;
  onClose: () => void;
}

export const unreadableFileMessage = 'Could not read the file';

export function RestoreDialog({ onApply, onClose }: RestoreDialogProps) {
  const [text, setText] = useState('');
  const [result, setResult] = useState<BackupContents | null>(null);
  const [error, setError] = useState('');
  // Only the latest chosen file may fill the text.
  const fileRead = useRef(0);

  const takeText = (next: string) => {
    setText(next);
    if (next.trim() === '') {
      setResult(null);
      setError('');
      return;
    }
    const read = readBackup(next);
    setResult(read.ok ? read.contents : null);
    setError(read.ok ? '' : read.message);
  };

  const chooseFile = async (event: ChangeEvent<HTMLInputElement>) => {
    const input = event.currentTarget;
    const file = input.files?.[0];
    // Choosing the same file again must fire a change too.
    input.value = '';
    if (!file) return;
    const id = ++fileRead.current;
    // Checked before reading, so a huge file never sits in memory or in the text area.
    if (file.size > maxBackupBytes) {
      setError(backupTooLargeMessage);
      return;
    }
    let read: string;
    try {
      read = await file.text();
    } catch {
      if (id === fileRead.current) setError(unreadableFileMessage);
      return;
    }
    if (id === fileRead.current) takeText(read);
  };

  return (
    <div className="import-panel">
      <div className="settings-head">
        <span className="card-label">RESTORE FROM BACKUP</span>
        <button type="button" className="refresh" title="Close" onClick={onClose}>
          ✕
        </button>
      </div>
      <input
        type="file"
        className="import-file"
        accept=".json,application/json,text/plain"
        aria-label="Backup file"
        onChange={(event) => void chooseFile(event)}
      />
      <textarea
        className="import-text"
        rows={4}
        placeholder="…or paste the backup JSON here"
        spellCheck={false}
        value={text}
        onChange={(event) => takeText(event.currentTarget.value)}
      />
      {error !== '' && <div className="pin-error">{error}</div>}
      {result && (
        <>
          <div className="import-summary">Found: {backupSummary(result)}</div>
          <div className="import-actions">
            <button type="button" className="restore-btn" onClick={() => onApply(result, 'replace')}>
              Replace
            </button>
            <button type="button" className="restore-btn" onClick={() => onApply(result, 'merge')}>
              Merge
            </button>
          </div>
          <div className="settings-note">
            Replace swaps all three ledgers for the backup's (and adopts its PIN, if it has one). Merge appends the backup's items and keeps
            your current PIN.
          </div>
        </>
      )}
    </div>
  );
}
