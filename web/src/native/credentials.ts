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

export interface CredentialStore {
  /** Reads the named entries into the cache. Never rejects. */
  load(names: readonly string[]): Promise<void>;
  /** The cached key, or "" when none is stored. */
  get(name: string): string;
  /** Stores a key (an empty value removes it). Rejects with the native message. */
  set(name: string, value: string): Promise<void>;
  /** "secure" once the desktop's store has answered; "memory" when keys last only this run. */
  kind(): CredentialStoreKind;
}

/** A cache over the desktop's credential store; the page keeps one. */
export function createCredentialStore(): CredentialStore {
  const cache = new Map<string, string>();
  let kind: CredentialStoreKind = 'memory';

  function noteStore(answer: StoreAnswer | null | undefined): void {
    if (answer?.store === 'secure' || answer?.store === 'memory') kind = answer.store;
  }

  return {
    async load(names) {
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
    },
    get: (name) => cache.get(name) ?? '',
    async set(name, value) {
      if (value === '') cache.delete(name);
      else cache.set(name, value);
      if (!isInApp()) return;
      const answer =
        value === ''
          ? await callNativeCommand<StoreAnswer>('credentials.delete', { name })
          : await callNativeCommand<StoreAnswer>('credentials.set', { name, value });
      noteStore(answer);
    },
    kind: () => kind,
  };
}

const credentials = createCredentialStore();

export function loadCredentials(names: readonly string[]): Promise<void> {
  return credentials.load(names);
}

export function getCredential(name: string): string {
  return credentials.get(name);
}

export function setCredential(name: string, value: string): Promise<void> {
  return credentials.set(name, value);
}

export function credentialStoreKind(): CredentialStoreKind {
  return credentials.kind();
}
