// An in-memory Storage for unit tests that run without a DOM. `failWrites`
// makes every setItem throw as a full quota does; a quota in characters (keys
// and values) makes only the writes that would pass it throw.

import { vi } from 'vitest';

export class MemoryStorage implements Storage {
  private readonly values = new Map<string, string>();
  failWrites = false;

  constructor(private quota = Number.POSITIVE_INFINITY) {}

  get length(): number {
    return this.values.size;
  }
  clear(): void {
    this.values.clear();
  }
  getItem(key: string): string | null {
    return this.values.get(key) ?? null;
  }
  key(index: number): string | null {
    return [...this.values.keys()][index] ?? null;
  }
  removeItem(key: string): void {
    this.values.delete(key);
  }
  setItem(key: string, value: string): void {
    if (this.failWrites) throw new DOMException('quota exceeded', 'QuotaExceededError');
    let used = 0;
    for (const [k, v] of this.values) if (k !== key) used += k.length + v.length;
    if (used + key.length + String(value).length > this.quota) throw new DOMException('quota exceeded', 'QuotaExceededError');
    this.values.set(key, String(value));
  }
  /** Characters held, keys and values, as the quota counts them. */
  usedChars(): number {
    let used = 0;
    for (const [k, v] of this.values) used += k.length + v.length;
    return used;
  }
  setQuota(quota: number): void {
    this.quota = quota;
  }
}

/** Installs a fresh memory storage as `localStorage`; undo with `vi.unstubAllGlobals()`. */
export function useMemoryStorage(quota?: number): MemoryStorage {
  const storage = new MemoryStorage(quota);
  vi.stubGlobal('localStorage', storage);
  return storage;
}
