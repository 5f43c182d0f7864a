// The PIN that hides the holdings card's ledgers. It locks the view only: the
// ledgers stay in storage as plain JSON and only the PIN's hash is kept. The
// hash also travels in holdings backups, so its form must never change or old
// backups would stop unlocking.
import { readStored, writeRecord } from '../shared/storage';

export const pinStorageKey = 'merovale-pw-hash-v1';

/** djb2 in its exclusive-or form over UTF-16 code units, unsigned 32-bit, in base 36. */
export function pinHash(pin: string): string {
  let h = 5381;
  for (let i = 0; i < pin.length; i += 1) {
    h = (Math.imul(h, 33) ^ pin.charCodeAt(i)) >>> 0;
  }
  return h.toString(36);
}

/**
 * True for a text that `pinHash` can give: the lower-case base-36 text of an
 * unsigned 32-bit number, without leading zeros. Any other text matches no PIN,
 * so a card that took it as its hash could never be unlocked.
 */
export function isPinHash(text: string): boolean {
  if (!/^[0-9a-z]{1,7}$/.test(text)) return false;
  const value = Number.parseInt(text, 36);
  return value <= 0xffff_ffff && value.toString(36) === text;
}

/** The stored hash; null when none is set (missing, empty or unreadable). */
export function loadPinHash(): string | null {
  const stored = readStored(pinStorageKey);
  return stored === null || stored === '' ? null : stored;
}

/** Stores the hash as plain text; false (and the not-kept signal raised) when it was refused. */
export function savePinHash(hash: string): boolean {
  return writeRecord(pinStorageKey, hash);
}

/** The card's lock: a new card always starts locked with an empty row. */
export interface PinLock {
  unlocked: boolean;
  pinText: string;
  pinError: string;
}

export const lockedPin: PinLock = { unlocked: false, pinText: '', pinError: '' };

export const incorrectPinMessage = 'Incorrect PIN';

/**
 * The PIN row's submit. The text is used exactly as typed. With no PIN set the
 * text becomes the PIN, but only once its hash is stored: unlocking without a
 * stored PIN would look like protection and be none, so a refused write keeps
 * the card locked (the not-kept signal tells the user why).
 */
export function submitPin(lock: PinLock, storedHash: string | null, save: (hash: string) => boolean = savePinHash): PinLock {
  if (lock.pinText === '') return lock;
  const hash = pinHash(lock.pinText);
  if (storedHash === null) {
    if (!save(hash)) return lock;
    return { unlocked: true, pinText: '', pinError: '' };
  }
  if (hash === storedHash) return { unlocked: true, pinText: '', pinError: '' };
  return { ...lock, pinText: '', pinError: incorrectPinMessage };
}

/** Typing changes only the text: an error stays until the next successful submit. */
export function typePin(lock: PinLock, pinText: string): PinLock {
  return { ...lock, pinText };
}

export function lockPin(lock: PinLock): PinLock {
  return { ...lock, unlocked: false };
}
