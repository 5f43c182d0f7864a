// The restore dialog: a backup from a chosen file or pasted text, what it
// holds, and the choice of replacing the ledgers or merging into them.
import { useEffect, useLayoutEffect, useRef, useState, type ChangeEvent, type ClipboardEvent } from 'react';
import { useDialogFocus } from '../shared/dialog-focus';
import {
  backupSummary,
  backupTooLargeMessage,
  maxBackupBytes,
  readBackup,
  type BackupContents,
  type ReadBackupResult,
  type RestoreMode,
} from './backup';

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

/** The text that an insertion of `data` over the box's selection would leave in it. */
function insertedText(box: HTMLTextAreaElement, data: string): string {
  return box.value.slice(0, box.selectionStart) + data + box.value.slice(box.selectionEnd);
}

const valueSetter = (box: HTMLTextAreaElement) =>
  (Object.getOwnPropertyDescriptor(box, 'value') ?? Object.getOwnPropertyDescriptor(HTMLTextAreaElement.prototype, 'value'))!;

/**
 * Reads a held text in a worker, so that the page goes on answering; where
 * there are no workers, at once. `done` gets null when the worker failed.
 */
function readOffThread(text: string, done: (read: ReadBackupResult | null) => void): () => void {
  let worker: Worker;
  try {
    if (typeof Worker === 'undefined') throw new Error('no workers');
    worker = new Worker(new URL('./backup-read-worker.ts', import.meta.url), { name: 'backup-read' });
  } catch {
    done(readBackup(text));
    return () => {};
  }
  const finish = (read: ReadBackupResult | null) => {
    worker.terminate();
    done(read);
  };
  worker.addEventListener('message', (event: MessageEvent<ReadBackupResult>) => finish(event.data));
  worker.addEventListener('error', () => finish(null));
  worker.postMessage(text);
  return () => worker.terminate();
}

export function RestoreDialog({ onApply, onClose }: RestoreDialogProps) {
  const [text, setText] = useState('');
  const [held, setHeld] = useState<HeldText | null>(null);
  const [result, setResult] = useState<BackupContents | null>(null);
  const [error, setError] = useState('');
  // Only the latest chosen file may fill the text.
  const fileRead = useRef(0);
  const box = useRef<HTMLTextAreaElement>(null);
  // The read of a held text under way, ended when any other text takes its place.
  const heldRead = useRef<() => void>(() => {});
  useEffect(() => () => heldRead.current(), []);
  const panel = useRef<HTMLDivElement>(null);
  useDialogFocus(panel, { onClose });

  const readText = (next: string) => {
    heldRead.current();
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
    heldRead.current();
    setResult(null);
    setError('');
    let current = true;
    const stop = readOffThread(next, (read) => {
      if (!current) return;
      // A worker that failed leaves the read to this thread, as it was before.
      const outcome = read ?? readBackup(next);
      setResult(outcome.ok ? outcome.contents : null);
      setError(outcome.ok ? '' : outcome.message);
    });
    heldRead.current = () => {
      current = false;
      stop();
    };
  };

  /**
   * A text too long to draw, by whatever road it came: held and read without
   * being drawn, or refused when it is too large to be a backup (the box then
   * keeps what it had).
   */
  const takeLong = (next: string, pasted: boolean) => {
    const bytes = new Blob([next]).size;
    if (bytes > maxBackupBytes) {
      setError(pasteTooLargeMessage);
      return;
    }
    holdText(next, `${pasted ? 'Pasted text' : 'Text'} of ${sizeText(bytes)}, not shown here`);
  };
  const latest = useRef({ takeLong, text });
  useLayoutEffect(() => {
    latest.current = { takeLong, text };
  });

  const paste = (event: ClipboardEvent<HTMLTextAreaElement>) => {
    const next = insertedText(event.currentTarget, event.clipboardData.getData('text/plain'));
    if (next.length <= maxShownChars) return;
    event.preventDefault();
    takeLong(next, true);
  };

  // The other roads into the box: a drop, a replacement, an input method or a
  // middle-button paste (whose paste event carries no data) announce their text
  // before it goes in, when they can; a script sets the value outright.
  useEffect(() => {
    const el = box.current;
    if (!el) return;
    const before = (event: InputEvent) => {
      if (!event.cancelable || !event.inputType.startsWith('insert')) return;
      const data = event.data ?? event.dataTransfer?.getData('text/plain') ?? '';
      const next = insertedText(el, data);
      if (next.length <= maxShownChars) return;
      event.preventDefault();
      latest.current.takeLong(next, event.inputType.startsWith('insertFromPaste'));
    };
    el.addEventListener('beforeinput', before);
    const own = Object.getOwnPropertyDescriptor(el, 'value');
    const base = valueSetter(el);
    Object.defineProperty(el, 'value', {
      configurable: true,
      get(this: HTMLTextAreaElement) {
        return base.get!.call(this) as string;
      },
      set(this: HTMLTextAreaElement, value: unknown) {
        const next = String(value);
        if (next.length <= maxShownChars) {
          base.set!.call(this, value);
          return;
        }
        base.set!.call(this, latest.current.text);
        latest.current.takeLong(next, false);
      },
    });
    return () => {
      el.removeEventListener('beforeinput', before);
      if (own) Object.defineProperty(el, 'value', own);
      else delete (el as { value?: string }).value;
    };
  }, []);

  // Whatever got in without being announced is taken out before it is drawn.
  const change = (event: ChangeEvent<HTMLTextAreaElement>) => {
    const next = event.currentTarget.value;
    if (next.length <= maxShownChars) {
      takeText(next);
      return;
    }
    valueSetter(event.currentTarget).set!.call(event.currentTarget, text);
    takeLong(next, (event.nativeEvent as InputEvent).inputType?.startsWith('insertFromPaste') === true);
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
        ref={box}
        value={text}
        onChange={change}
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
