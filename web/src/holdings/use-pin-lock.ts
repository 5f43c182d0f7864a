// The holdings' PIN lock: what has been typed, whether it opened, and the
// stored hash, which a first submit sets.
import { useRef, useState } from 'react';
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
  const [pin, setPinState] = useState<PinLock>(lockedPin);
  // What the last change made, drawn or not: an Enter that comes before the
  // typed text is drawn must submit that text, not the text of the last draw.
  const latest = useRef(pin);
  const setPin = (next: PinLock) => {
    latest.current = next;
    setPinState(next);
  };
  const save = (hash: string) => {
    const kept = savePinHash(hash);
    noteKept(pinStorageKey, kept);
    return kept;
  };
  return {
    pin,
    pinSet: loadPinHash() !== null,
    typePin: (text) => setPin(typePin(latest.current, text)),
    submitPin: () => setPin(submitPin(latest.current, loadPinHash(), save)),
    lock: () => setPin(lockPin(latest.current)),
  };
}
