// The user's choice of source for each feed, kept in local storage. API keys
// never go to local storage: they live in the credential store and are put
// back into the record on load.

import { credentialStoreKind, getCredential, setCredential } from '../native/credentials';
import { isRecord, readStoredJson, writeStoredJson } from '../shared/storage';
import { type FeedChoice, type FeedSettings, type FeedSlot, feedSlots } from './feed-types';

export interface ProviderOption {
  id: string;
  label: string;
}

export const spotProviderOptions: readonly ProviderOption[] = [
  { id: 'gold-api', label: 'Gold API — keyless (default)' },
  { id: 'swissquote', label: 'Swissquote — keyless bid/ask mid' },
  { id: 'custom', label: 'Custom URL…' },
];

export const fxProviderOptions: readonly ProviderOption[] = [
  { id: 'frankfurter', label: 'Frankfurter — ECB daily (default)' },
  { id: 'custom', label: 'Custom URL…' },
];

export const longTermProviderOptions: readonly ProviderOption[] = [
  { id: 'off', label: 'Off (default)' },
  { id: 'gold-api-history', label: 'Gold API — history (free key)' },
  { id: 'custom', label: 'Custom URL…' },
];

export const feedSettingsKey = 'merovale-sources-v1';

const defaultProviders: Record<FeedSlot, string> = {
  gold: 'gold-api',
  silver: 'gold-api',
  fx: 'frankfurter',
  goldLt: 'off',
  silverLt: 'off',
};

function defaultChoice(slot: FeedSlot): FeedChoice {
  return { provider: defaultProviders[slot], customUrl: '', aiUrl: '', apiKey: '' };
}

/** A fresh copy of the defaults each time, so no caller can change them for another. */
export function defaultFeedSettings(): FeedSettings {
  return {
    gold: defaultChoice('gold'),
    silver: defaultChoice('silver'),
    fx: defaultChoice('fx'),
    goldLt: defaultChoice('goldLt'),
    silverLt: defaultChoice('silverLt'),
  };
}

/** Credential-store entry of a slot's API key. */
export function feedCredentialName(slot: FeedSlot): string {
  return `merovale-feed-${slot}-apiKey`;
}

/** Every entry `loadCredentials` should read before the feed settings are first loaded. */
export const feedCredentialNames: readonly string[] = feedSlots.map(feedCredentialName);

const choiceFields = ['provider', 'customUrl', 'aiUrl', 'apiKey'] as const;

// A stored field of the wrong type gives the field's default: a null URL or a
// numeric provider must not reach the requests as if it were text.
function storedChoice(slot: FeedSlot, stored: unknown): FeedChoice {
  const choice = defaultChoice(slot);
  if (!isRecord(stored)) return choice;
  for (const field of choiceFields) {
    const value = stored[field];
    if (typeof value === 'string') choice[field] = value;
  }
  return choice;
}

/** The stored settings over the defaults, with every slot's key from the credential store. */
export function loadFeedSettings(): FeedSettings {
  const stored = readStoredJson(feedSettingsKey);
  const settings = defaultFeedSettings();
  const legacyKeys: Partial<Record<FeedSlot, string>> = {};
  if (typeof stored === 'object' && stored !== null) {
    const slots = stored as Record<string, unknown>;
    for (const slot of feedSlots) {
      settings[slot] = storedChoice(slot, slots[slot]);
      if (settings[slot].apiKey !== '') legacyKeys[slot] = settings[slot].apiKey;
    }
  }
  for (const slot of feedSlots) {
    if (legacyKeys[slot] === undefined) settings[slot].apiKey = getCredential(feedCredentialName(slot));
  }
  if (Object.keys(legacyKeys).length > 0) void moveLegacyKeys(legacyKeys);
  return settings;
}

// An older form kept keys in the JSON. Each is taken out of the JSON only once
// the credential store holds it, so a failing store never loses a key.
async function moveLegacyKeys(keys: Partial<Record<FeedSlot, string>>): Promise<void> {
  const moved: FeedSlot[] = [];
  for (const slot of feedSlots) {
    const key = keys[slot];
    if (key === undefined) continue;
    try {
      await setCredential(feedCredentialName(slot), key);
      moved.push(slot);
    } catch {
      // stays in the JSON; the next load tries again
    }
  }
  // A store that lives only in memory would forget the key at the next start.
  if (moved.length === 0 || credentialStoreKind() !== 'secure') return;
  const stored = readStoredJson(feedSettingsKey);
  if (typeof stored !== 'object' || stored === null) return;
  const slots = stored as Record<string, unknown>;
  let changed = false;
  for (const slot of moved) {
    const entry = slots[slot];
    if (isRecord(entry) && entry.apiKey === keys[slot]) {
      slots[slot] = { ...entry, apiKey: '' };
      changed = true;
    }
  }
  if (changed) writeStoredJson(feedSettingsKey, stored);
}

/** Writes the settings with every key blank; keys go to the credential store. Best effort. */
export function saveFeedSettings(settings: FeedSettings): void {
  const record = {} as FeedSettings;
  for (const slot of feedSlots) {
    const choice = settings[slot];
    record[slot] = { ...choice, apiKey: '' };
    const name = feedCredentialName(slot);
    if (getCredential(name) !== choice.apiKey) {
      setCredential(name, choice.apiKey).catch(() => {
        // the key in use stays in memory; the store keeps its old value
      });
    }
  }
  writeStoredJson(feedSettingsKey, record);
}
