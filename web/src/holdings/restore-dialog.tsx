// The restore dialog: a backup from a chosen file or pasted text, what it
// holds, and the choice of replacing the ledgers or merging into them.
import { useRef, useState, type ChangeEvent, type ClipboardEvent } from 'react';
import { useDialogFocus } from '../shared/dialog-focus';
import { backupSummary, backupTooLargeMessage, maxBackupBytes, readBackup, type BackupContents, type RestoreMode } from './backup';

export interface RestoreDialogProps {
  onApply: (contents: BackupContents, mode: RestoreMode) => void;
  onClose: () => void;
}

export const unreadableFileMessage = 'Could not read the file';
export const pasteTooLargeMessage = 'This text is larger than 10 MB, too large to be a holdings backup';

/**
 * The longest text the box draws. WebKit lays a long text out whole, and a few
 * megabytes without a line break hold the page for seconds; a longer text is
 * kept in memory and the box shows nothing of it.
 */
export const maxShownChars = 65_536;

/** A backup's text that the box does not show, and what the dialog says about it. */
interface HeldText {
  text: string;
  note: string;
}

function sizeText(bytes: number): string {
  if (bytes >= 1024 * 1024) return `${(bytes / (1024 * 1024)).toFixed(1)} MB`;
  return `${Math.max(1, Math.round(bytes / 1024))} KB`;
}

export function RestoreDialog({ onApply, onClose }: RestoreDialogProps) {
  const [text, setText] = useState('');
  const [held, setHeld] = useState<HeldText | null>(null);
  const [result, setResult] = useState<BackupContents | null>(null);
  const [error, setError] = useState('');
  // Only the latest chosen file may fill the text.
  const fileRead = useRef(0);
  const panel = useRef<HTMLDivElement>(null);
  useDialogFocus(panel, { onClose });

  const readText = (next: string) => {
    if (next.trim() === '') {
      setResult(null);
      setError('');
      return;
    }
    const read = readBackup(next);
    setResult(read.ok ? read.contents : null);
    setError(read.ok ? '' : read.message);
  };

  const takeText = (next: string) => {
    setText(next);
    setHeld(null);
    readText(next);
  };

  const holdText = (next: string, note: string) => {
    setText('');
    setHeld({ text: next, note });
    readText(next);
  };

  const paste = (event: ClipboardEvent<HTMLTextAreaElement>) => {
    const pasted = event.clipboardData.getData('text/plain');
    const box = event.currentTarget;
    const next = box.value.slice(0, box.selectionStart) + pasted + box.value.slice(box.selectionEnd);
    if (next.length <= maxShownChars) return;
    event.preventDefault();
    const bytes = new Blob([next]).size;
    if (bytes > maxBackupBytes) {
      setError(pasteTooLargeMessage);
      return;
    }
    holdText(next, `Pasted text of ${sizeText(bytes)}, not shown here`);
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
    // A file's text is never drawn: the box would lay out all of it.
    if (id === fileRead.current) holdText(read, `From ${file.name} (${sizeText(file.size)}), not shown here`);
  };

  return (
    <div ref={panel} className="import-panel" role="region" aria-label="Restore from backup" tabIndex={-1}>
      <div className="settings-head">
        <span className="card-label">RESTORE FROM BACKUP</span>
        <button type="button" className="refresh" title="Close" aria-label="Close" onClick={onClose}>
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
        onPaste={paste}
      />
      {held && <div className="import-held">{held.note}</div>}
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
