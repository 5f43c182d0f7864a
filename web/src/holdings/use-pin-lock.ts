// The holdings' PIN lock: what has been typed, whether it opened, and the
// stored hash, which a first submit sets.
import { useState } from 'react';
import { loadPinHash, lockPin, lockedPin, pinStorageKey, savePinHash, submitPin, typePin, type PinLock } from './pin';

export interface PinLockControls {
  pin: PinLock;
  /** Read from storage at every draw, so a hash written elsewhere takes effect at once. */
  pinSet: boolean;
  typePin(text: string): void;
  submitPin(): void;
  lock(): void;
}

/** `noteKept` hears whether a new hash was stored. */
export function usePinLock(noteKept: (key: string, kept: boolean) => void): PinLockControls {
  const [pin, setPin] = useState<PinLock>(lockedPin);
  const save = (hash: string) => {
    const kept = savePinHash(hash);
    noteKept(pinStorageKey, kept);
    return kept;
  };
  return {
    pin,
    pinSet: loadPinHash() !== null,
    typePin: (text) => setPin((l) => typePin(l, text)),
    submitPin: () => setPin(submitPin(pin, loadPinHash(), save)),
    lock: () => setPin(lockPin),
  };
}
