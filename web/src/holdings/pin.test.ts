import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { type MemoryStorage, useMemoryStorage } from '../testing/memory-storage';
import { subscribeRecordNotKept } from '../shared/storage';
import {
  incorrectPinMessage,
  loadPinHash,
  lockPin,
  lockedPin,
  pinHash,
  pinStorageKey,
  savePinHash,
  submitPin,
  typePin,
  type PinLock,
} from './pin';

let storage: MemoryStorage;
beforeEach(() => {
  storage = useMemoryStorage();
});
afterEach(() => vi.unstubAllGlobals());

describe('pinHash', () => {
  it.each([
    ['abc', '375fut'],
    // 5381 -> x33 ^ "1" -> ... -> 2085881665
    ['1234', 'yhvold'],
    [' 1234', '1kx9s1'],
    ['', '45h'],
    // Two UTF-16 code units, not one code point; a long text wraps at 2^32.
    ['😀x', '2waew0'],
    ['a'.repeat(50), '1yd83l1'],
  ])('hashes %j as %s', (pin, hash) => {
    expect(pinHash(pin)).toBe(hash);
  });
});

describe('stored hash', () => {
  it.each([
    ['missing', null, null],
    ['empty', '', null],
    ['set', '375fut', '375fut'],
  ])('reads a %s key as %s', (_, stored, expected) => {
    if (stored !== null) storage.setItem(pinStorageKey, stored);
    expect(loadPinHash()).toBe(expected);
  });

  it('counts unreadable storage as no PIN', () => {
    vi.stubGlobal('localStorage', {
      getItem: () => {
        throw new Error('denied');
      },
    });
    expect(loadPinHash()).toBeNull();
  });

  it('stores the plain base-36 text and tells the not-kept signal when refused', () => {
    expect(savePinHash(pinHash('1234'))).toBe(true);
    expect(storage.getItem(pinStorageKey)).toBe('yhvold');
    const heard: string[] = [];
    const stop = subscribeRecordNotKept((key) => heard.push(key));
    storage.failWrites = true;
    expect(savePinHash('x')).toBe(false);
    stop();
    expect(heard).toEqual([pinStorageKey]);
    expect(loadPinHash()).toBe('yhvold');
  });
});

describe('submitPin and the lock', () => {
  const typed = (text: string, error = ''): PinLock => ({ unlocked: false, pinText: text, pinError: error });
  const open: PinLock = { unlocked: true, pinText: '', pinError: '' };

  it.each<[string, PinLock, string | null, PinLock]>([
    ['an empty text does nothing, PIN set or not', typed(''), null, typed('')],
    ['an empty text keeps an error', typed('', incorrectPinMessage), 'yhvold', typed('', incorrectPinMessage)],
    ['the right PIN unlocks and clears the error', typed('1234', incorrectPinMessage), 'yhvold', open],
    ['a wrong PIN clears the field and says so', typed('4321'), 'yhvold', typed('', incorrectPinMessage)],
    ['the PIN is not trimmed', typed(' 1234'), 'yhvold', typed('', incorrectPinMessage)],
    ['a PIN with its space is right', typed(' 1234'), '1kx9s1', open],
  ])('%s', (_, lock, stored, expected) => {
    const save = vi.fn(() => true);
    expect(submitPin(lock, stored, save)).toEqual(expected);
    expect(save).not.toHaveBeenCalled();
  });

  it('sets the first PIN by storing its hash, then unlocks', () => {
    const next = submitPin(typed(' 12'), loadPinHash());
    expect(next).toEqual(open);
    expect(storage.getItem(pinStorageKey)).toBe(pinHash(' 12'));
    expect(submitPin(typed('12'), loadPinHash())).toEqual(typed('', incorrectPinMessage));
  });

  it('stays locked with the text kept when the new PIN cannot be stored', () => {
    storage.failWrites = true;
    const lock = typed('1234');
    expect(submitPin(lock, loadPinHash())).toBe(lock);
    expect(loadPinHash()).toBeNull();
  });

  it('keeps the error while typing and changes only the lock when locking', () => {
    expect(typePin(typed('', incorrectPinMessage), '12')).toEqual(typed('12', incorrectPinMessage));
    expect(lockPin(open)).toEqual({ ...open, unlocked: false });
    expect(lockedPin).toEqual(typed(''));
  });
});
