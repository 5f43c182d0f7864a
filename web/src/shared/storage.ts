// Local storage access for the whole page. Reads never throw: a missing,
// unreadable or malformed value is reported as absent so that each caller can
// fall back to its own default. Writes are best effort and tell the caller
// whether the value was kept.

/** The stored text of `key`, or null when it is missing or storage cannot be read. */
export function readStored(key: string): string | null {
  try {
    return globalThis.localStorage?.getItem(key) ?? null;
  } catch {
    return null;
  }
}

/** The parsed JSON of `key`, or undefined when it is missing or not valid JSON. */
export function readStoredJson(key: string): unknown {
  const text = readStored(key);
  if (text === null) return undefined;
  try {
    return JSON.parse(text) as unknown;
  } catch {
    return undefined;
  }
}

/** Writes `text` under `key`; false when the write failed (quota, storage disabled). */
export function writeStored(key: string, text: string): boolean {
  try {
    globalThis.localStorage.setItem(key, text);
    return true;
  } catch {
    return false;
  }
}

/** Writes the JSON of `value` under `key`; false when the write failed. */
export function writeStoredJson(key: string, value: unknown): boolean {
  let text: string;
  try {
    text = JSON.stringify(value);
  } catch {
    return false;
  }
  return writeStored(key, text);
}

export function removeStored(key: string): void {
  try {
    globalThis.localStorage.removeItem(key);
  } catch {
    // best effort
  }
}

export function isRecord(value: unknown): value is Record<string, unknown> {
  return typeof value === 'object' && value !== null && !Array.isArray(value);
}

// The user's own records (ledgers, PIN, dealer rows) must never be lost
// silently: their writers go through writeRecord, which also tells every
// subscriber when a write was refused, so a screen can say the change was
// not kept. Settings and caches stay on the plain best-effort writers.

/** Shown by a screen when one of the user's records could not be written. */
export const recordNotKeptMessage =
  'Your change could not be saved on this device (storage is full or unavailable). It will be lost when the app closes.';

type RecordNotKeptListener = (key: string) => void;

const recordNotKeptListeners = new Set<RecordNotKeptListener>();

/** Calls `listener` with the key of every record write that failed; returns the unsubscribe. */
export function subscribeRecordNotKept(listener: RecordNotKeptListener): () => void {
  recordNotKeptListeners.add(listener);
  return () => {
    recordNotKeptListeners.delete(listener);
  };
}

function reportRecordNotKept(key: string): void {
  for (const listener of [...recordNotKeptListeners]) {
    try {
      listener(key);
    } catch {
      // one broken listener must not keep the others from hearing
    }
  }
}

/** Writes one of the user's records; false, and subscribers told, when it was not kept. */
export function writeRecord(key: string, text: string): boolean {
  const kept = writeStored(key, text);
  if (!kept) reportRecordNotKept(key);
  return kept;
}

/** `writeRecord` of the JSON of `value`. */
export function writeRecordJson(key: string, value: unknown): boolean {
  let text: string;
  try {
    text = JSON.stringify(value);
  } catch {
    reportRecordNotKept(key);
    return false;
  }
  return writeRecord(key, text);
}

/**
 * Writes several of the user's records as one change: each [key, text] is
 * written in order (a null text removes the key); when any write is refused,
 * every key is put back as it was before and the result is false.
 */
export function writeRecordsTogether(entries: readonly (readonly [key: string, text: string | null])[]): boolean {
  const before = entries.map(([key]) => [key, readStored(key)] as const);
  const put = (key: string, text: string | null): boolean => {
    if (text !== null) return writeStored(key, text);
    removeStored(key);
    return true;
  };
  for (const [key, text] of entries) {
    if (put(key, text)) continue;
    // Backwards, so that space the new values took is free before the old ones go back.
    for (const [oldKey, oldText] of [...before].reverse()) put(oldKey, oldText);
    return false;
  }
  return true;
}
