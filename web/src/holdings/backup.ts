// The holdings backup file: the three ledgers, the weekly history and the PIN
// hash as one JSON object, in the format of the earlier desktop widget (whose
// backups therefore import unchanged), and the restore by replace or merge.
import { isRecord, recordNotKeptMessage, writeRecordsTogether } from '../shared/storage';
import { ledgerStorageKeys } from './ledger-store';
import { appendWithUniqueIds, ledgerIds, validHoldingItems, withUniqueIds, type HoldingItem, type LedgerId, type Ledgers } from './ledgers';
import { isPinHash, pinStorageKey } from './pin';
import {
  limitMetricHistory,
  mergeMetricHistory,
  metricHistoryStorageKey,
  validMetricEntries,
  type WeeklyMetricEntry,
} from './weekly-history';

export const backupFileName = 'metal-holding-backup.json';

export const backupLedgerKeys: Readonly<Record<LedgerId, string>> = {
  sov: 'quenderwick-items-v1',
  goldOther: 'quenderwick-brit-items-v1',
  silver: 'quenderwick-silver-items-v1',
};
export const backupHistoryKey = 'quenderwick-metric-history-v1';
export const backupPinKey = 'quenderwick-pw-hash-v1';

/** Far above any holdings local storage can keep; refused before it is parsed. */
export const maxBackupBytes = 10 * 1024 * 1024;

export const backupTooLargeMessage = 'This file is larger than 10 MB, too large to be a holdings backup';
export const notJsonMessage = 'Not valid JSON';
export const notBackupMessage = 'Not a widget backup';
export const noBackupDataMessage = 'No widget data found in this file';
export const unstorableBackupMessage = 'This backup holds values nested too deeply to be stored; nothing was restored';
export const unreadableBackupPinNotice = " — the backup's PIN was unreadable and not taken";

export interface BackupContents {
  sov: HoldingItem[];
  goldOther: HoldingItem[];
  silver: HoldingItem[];
  pwHash: string | null;
  metricHistory: WeeklyMetricEntry[];
}

export type ReadBackupResult = { ok: true; contents: BackupContents } | { ok: false; message: string };

export type RestoreMode = 'replace' | 'merge';

export interface RestoredHoldings {
  items: Ledgers;
  pwHash: string | null;
  metricHistory: WeeklyMetricEntry[];
}

function hasItems(ledgers: Ledgers): boolean {
  return ledgerIds.some((id) => ledgers[id].length > 0);
}

/** The backup file's text; null when nothing is held and no PIN is set. */
export function buildBackupJson(ledgers: Ledgers, pinHash: string | null, history: readonly WeeklyMetricEntry[]): string | null {
  const pin = pinHash === '' ? null : pinHash;
  if (!hasItems(ledgers) && pin === null) return null;
  const backup: Record<string, unknown> = {};
  for (const id of ledgerIds) backup[backupLedgerKeys[id]] = ledgers[id];
  backup[backupHistoryKey] = history;
  if (pin !== null) backup[backupPinKey] = pin;
  return `${JSON.stringify(backup, null, 2)}\n`;
}

/** UTF-8 length of `text`, counted only as far as needed to compare it with `limit`. */
function exceedsUtf8Bytes(text: string, limit: number): boolean {
  if (text.length > limit) return true;
  if (text.length * 3 <= limit) return false;
  return new TextEncoder().encode(text).length > limit;
}

class NotJson extends Error {}

function parseJson(text: string): unknown {
  try {
    return JSON.parse(text) as unknown;
  } catch {
    throw new NotJson();
  }
}

/** A member's value, parsed first when the widget stored it as JSON text. */
function memberValue(backup: object, key: string): unknown {
  const value: unknown = Object.hasOwn(backup, key) ? (backup as Record<string, unknown>)[key] : undefined;
  return typeof value === 'string' ? parseJson(value) : value;
}

export function readBackup(text: string): ReadBackupResult {
  if (exceedsUtf8Bytes(text, maxBackupBytes)) return { ok: false, message: backupTooLargeMessage };
  try {
    const backup = parseJson(text);
    // An array passes, and then holds none of the members.
    if (typeof backup !== 'object' || backup === null) return { ok: false, message: notBackupMessage };
    const [sov, goldOther, silver] = ledgerIds.map((id) => validHoldingItems(memberValue(backup, backupLedgerKeys[id])));
    const metricHistory = validMetricEntries(memberValue(backup, backupHistoryKey));
    const pin: unknown = isRecord(backup) && Object.hasOwn(backup, backupPinKey) ? backup[backupPinKey] : undefined;
    const pwHash = typeof pin === 'string' && pin !== '' ? pin : null;
    const contents: BackupContents = { sov, goldOther, silver, pwHash, metricHistory };
    if (!hasItems(contents) && pwHash === null) return { ok: false, message: noBackupDataMessage };
    return { ok: true, contents };
  } catch (error) {
    if (error instanceof NotJson) return { ok: false, message: notJsonMessage };
    throw error;
  }
}

/** "2 sovereigns · 0 gold other · 1 silver · PIN yes · 3 wk history" */
export function backupSummary(contents: BackupContents): string {
  const sov = contents.sov.length;
  const parts = [
    `${sov} sovereign${sov === 1 ? '' : 's'}`,
    `${contents.goldOther.length} gold other`,
    `${contents.silver.length} silver`,
    `PIN ${contents.pwHash !== null ? 'yes' : 'no'}`,
  ];
  if (contents.metricHistory.length > 0) parts.push(`${contents.metricHistory.length} wk history`);
  return parts.join(' · ');
}

/** The backup's PIN hash when a PIN can give it; any other would lock the card for good. */
function adoptablePin(contents: BackupContents): string | null {
  return contents.pwHash !== null && isPinHash(contents.pwHash) ? contents.pwHash : null;
}

export function applyBackup(
  contents: BackupContents,
  mode: RestoreMode,
  ledgers: Ledgers,
  pinHash: string | null,
  history: readonly WeeklyMetricEntry[],
): RestoredHoldings {
  const backupPin = adoptablePin(contents);
  if (mode === 'replace') {
    return {
      // Ids of a sound backup stay as they are; only duplicates, which would
      // make deleting one item delete its twins, are renumbered.
      items: {
        sov: [...withUniqueIds(contents.sov)],
        goldOther: [...withUniqueIds(contents.goldOther)],
        silver: [...withUniqueIds(contents.silver)],
      },
      pwHash: backupPin ?? pinHash,
      metricHistory: contents.metricHistory.length > 0 ? limitMetricHistory(contents.metricHistory) : [...history],
    };
  }
  return {
    items: {
      sov: appendWithUniqueIds(ledgers.sov, contents.sov),
      goldOther: appendWithUniqueIds(ledgers.goldOther, contents.goldOther),
      silver: appendWithUniqueIds(ledgers.silver, contents.silver),
    },
    pwHash: pinHash ?? backupPin,
    metricHistory: mergeMetricHistory(history, contents.metricHistory),
  };
}

/** What the card holds when a restore starts; `pinHash` is the stored one, read afresh. */
export interface RestoreTarget {
  ledgers: Ledgers;
  pinHash: string | null;
  history: readonly WeeklyMetricEntry[];
  locked: boolean;
  /** Ledgers whose stored text could not be read: one the restore leaves empty keeps that text. */
  unreadable?: readonly LedgerId[];
}

export type RestoreOutcome =
  { kept: true; ledgers: Ledgers; history: WeeklyMetricEntry[]; notice: string } | { kept: false; notice: string };

/**
 * Applies a backup and stores the ledgers, the PIN hash and the history as one
 * change: when any of them cannot be stored, storage is put back as it was and
 * the outcome says so, so the card keeps its previous state and never reports
 * an import that would vanish with the page.
 */
export function applyRestore(contents: BackupContents, mode: RestoreMode, target: RestoreTarget): RestoreOutcome {
  const restored = applyBackup(contents, mode, target.ledgers, target.pinHash, target.history);
  let writes: [string, string][];
  try {
    const untouched = (id: LedgerId) => target.unreadable?.includes(id) === true && restored.items[id].length === 0;
    writes = ledgerIds.filter((id) => !untouched(id)).map((id) => [ledgerStorageKeys[id], JSON.stringify(restored.items[id])]);
    writes.push([metricHistoryStorageKey, JSON.stringify(restored.metricHistory)]);
  } catch {
    // JSON.parse takes nesting deeper than JSON.stringify can write back.
    return { kept: false, notice: unstorableBackupMessage };
  }
  if (restored.pwHash !== null && restored.pwHash !== target.pinHash) {
    writes.splice(writes.length - 1, 0, [pinStorageKey, restored.pwHash]);
  }
  if (!writeRecordsTogether(writes)) return { kept: false, notice: recordNotKeptMessage };
  const unlockHint = target.locked && target.pinHash === null && restored.pwHash !== null ? " — unlock with the backup's PIN" : '';
  const pinRefused = contents.pwHash !== null && adoptablePin(contents) === null ? unreadableBackupPinNotice : '';
  return {
    kept: true,
    ledgers: restored.items,
    history: restored.metricHistory,
    notice: `Imported: ${backupSummary(contents)}${unlockHint}${pinRefused}`,
  };
}
