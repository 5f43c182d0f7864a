// Test helper: a local storage in memory for plain node tests, with an
// optional quota in characters so that full-storage paths can be exercised.

import { vi } from 'vitest';

export class MemoryStorage implements Storage {
  private readonly items = new Map<string, string>();
  constructor(private quota = Number.POSITIVE_INFINITY) {}

  get length(): number {
    return this.items.size;
  }
  clear(): void {
    this.items.clear();
  }
  getItem(key: string): string | null {
    return this.items.get(key) ?? null;
  }
  key(index: number): string | null {
    return [...this.items.keys()][index] ?? null;
  }
  removeItem(key: string): void {
    this.items.delete(key);
  }
  setItem(key: string, value: string): void {
    let used = 0;
    for (const [k, v] of this.items) if (k !== key) used += k.length + v.length;
    if (used + key.length + value.length > this.quota) throw new DOMException('quota', 'QuotaExceededError');
    this.items.set(key, String(value));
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
