// The user's API keys, kept in the desktop's secure credential store. The
// settings code reads them synchronously: `loadCredentials` fills the cache
// once before the dashboard first renders; every change writes through.
// Outside the application keys live only in memory for the page's life.

import { callNativeCommand } from './bridge';
import { isInApp } from './platform';

export type CredentialStoreKind = 'secure' | 'memory';

interface StoreAnswer {
  value?: string | null;
  store?: CredentialStoreKind;
}

const cache = new Map<string, string>();
let kind: CredentialStoreKind = 'memory';

function noteStore(answer: StoreAnswer | null | undefined): void {
  if (answer?.store === 'secure' || answer?.store === 'memory') kind = answer.store;
}

/** Reads the named entries into the cache. Never rejects. */
export async function loadCredentials(names: readonly string[]): Promise<void> {
  if (!isInApp()) return;
  await Promise.all(
    names.map(async (name) => {
      try {
        const answer = await callNativeCommand<StoreAnswer>('credentials.get', { name });
        noteStore(answer);
        if (typeof answer?.value === 'string' && answer.value !== '') cache.set(name, answer.value);
      } catch {
        // unreadable: the key reads as empty
      }
    }),
  );
}

/** The cached key, or "" when none is stored. */
export function getCredential(name: string): string {
  return cache.get(name) ?? '';
}

/** Stores a key (an empty value removes it). Rejects with the native message. */
export async function setCredential(name: string, value: string): Promise<void> {
  if (value === '') cache.delete(name);
  else cache.set(name, value);
  if (!isInApp()) return;
  const answer =
    value === ''
      ? await callNativeCommand<StoreAnswer>('credentials.delete', { name })
      : await callNativeCommand<StoreAnswer>('credentials.set', { name, value });
  noteStore(answer);
}

/** "secure" once the desktop's store has answered; "memory" when keys last only this run. */
export function credentialStoreKind(): CredentialStoreKind {
  return kind;
}

/** Test hook: forget everything cached. */
export function resetCredentialCache(): void {
  cache.clear();
  kind = 'memory';
}
