// What the weekly history and the backup add to the holdings card: the bar
// graph, the "💾" and "⬇" buttons, the restore dialog and link, and the two
// notices. Their state lives as long as the card.
import { useRef, useState } from 'react';
import { applyRestore, type BackupContents, type RestoreMode } from './backup';
import type { HoldingsCardExtras } from './holdings-card';
import { loadPinHash } from './pin';
import { RestoreDialog } from './restore-dialog';
import { saveHoldingsBackup } from './save-holdings-backup';
import type { HoldingsCard } from './use-holdings-card';
import { useWeeklyHistory } from './use-weekly-history';
import { WeeklyMetricGraph } from './weekly-graph';

export const backupButtonTitle = 'Back up — saves a re-importable JSON backup (items, weekly history & PIN) plus a spreadsheet CSV';

function Notice({ text }: { text: string }) {
  return text === '' ? null : <div className="import-notice">{text}</div>;
}

export function useBackupExtras(card: HoldingsCard): HoldingsCardExtras {
  const weekly = useWeeklyHistory(card.overallPct, card.unreadableLedgers.length > 0 ? null : card.itemCount);
  const [restoreOpen, setRestoreOpen] = useState(false);
  const [importNotice, setImportNotice] = useState('');
  const [saveNotice, setSaveNotice] = useState('');
  // A second press while a save dialog is up would stack another pair of dialogs.
  const saving = useRef(false);

  const restore = (contents: BackupContents, mode: RestoreMode) => {
    const outcome = applyRestore(contents, mode, {
      ledgers: card.ledgers,
      pinHash: loadPinHash(),
      history: weekly.history,
      locked: !card.pin.unlocked,
      unreadable: card.unreadableLedgers,
    });
    setImportNotice(outcome.notice);
    // Nothing was stored: the card keeps what it had and the dialog its backup, for another try.
    if (!outcome.kept) return;
    card.replaceLedgers(outcome.ledgers);
    weekly.setHistory(outcome.history);
    setRestoreOpen(false);
  };

  const save = async () => {
    if (saving.current) return;
    saving.current = true;
    try {
      const notice = await saveHoldingsBackup({
        ledgers: card.ledgers,
        pinHash: loadPinHash(),
        history: weekly.history,
        currencyCode: card.currency,
      });
      if (notice !== null) setSaveNotice(notice);
    } finally {
      saving.current = false;
    }
  };

  const dialog = restoreOpen && <RestoreDialog onApply={restore} onClose={() => setRestoreOpen(false)} />;

  return {
    weeklyGraph: <WeeklyMetricGraph history={weekly.history} onReset={weekly.reset} />,
    headButtons: (
      <>
        {card.itemCount > 0 && (
          <button type="button" className="refresh" title={backupButtonTitle} aria-label={backupButtonTitle} onClick={() => void save()}>
            💾
          </button>
        )}
        <button
          type="button"
          className="refresh"
          title="Restore from backup"
          aria-label="Restore from backup"
          aria-expanded={restoreOpen}
          onClick={() => setRestoreOpen((open) => !open)}
        >
          ⬇
        </button>
      </>
    ),
    belowHead: (
      <>
        {dialog}
        <Notice text={importNotice} />
        <Notice text={saveNotice} />
      </>
    ),
    locked: (
      <>
        <Notice text={importNotice} />
        {!card.pinSet &&
          (dialog || (
            <button type="button" className="import-link" onClick={() => setRestoreOpen(true)}>
              Restore from backup…
            </button>
          ))}
      </>
    ),
  };
}
