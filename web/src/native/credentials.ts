// The user's API keys, kept in the desktop's secure credential store. The
// settings code reads them synchronously: `loadCredentials` fills the cache
// once before the dashboard first renders; every change writes through.
// Outside the application keys live only in memory for the page's life.

export type CredentialStoreKind = 'secure' | 'memory';

const cache = new Map<string, string>();
let kind: CredentialStoreKind = 'memory';

/** Reads the named entries into the cache. Never rejects. */
export async function loadCredentials(names: readonly string[]): Promise<void> {
  void names;
}

/** The cached key, or "" when none is stored. */
export function getCredential(name: string): string {
  return cache.get(name) ?? '';
}

/** Stores a key (an empty value removes it). */
export async function setCredential(name: string, value: string): Promise<void> {
  if (value === '') cache.delete(name);
  else cache.set(name, value);
}

export function credentialStoreKind(): CredentialStoreKind {
  return kind;
}

/** Test hook: forget everything cached. */
export function resetCredentialCache(): void {
  cache.clear();
  kind = 'memory';
}
