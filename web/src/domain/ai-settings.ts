// The user's AI service. The settings live in local storage; the API keys live
// in the credential store, one entry per provider, so a key typed for one
// service can never be sent to another after the provider is switched.

import { credentialStoreKind, getCredential, setCredential } from '../native/credentials';
import { isRecord, readStoredJson, writeStoredJson } from '../shared/storage';

export type AiProvider = 'off' | 'claude' | 'openai' | 'compatible';
export type KeyedAiProvider = Exclude<AiProvider, 'off'>;

export interface AiSettings {
  provider: AiProvider;
  /** The key of `provider`; never written to local storage. */
  apiKey: string;
  /** Blank means the provider's default model. */
  model: string;
  /** Base address of the compatible server. */
  baseUrl: string;
}

export const aiSettingsKey = 'merovale-ai-v1';
export const defaultAiBaseUrl = 'http://localhost:1234/v1';

export const defaultAiSettings: Readonly<AiSettings> = Object.freeze({
  provider: 'off',
  apiKey: '',
  model: '',
  baseUrl: defaultAiBaseUrl,
});

export const defaultAiModels: Readonly<Record<KeyedAiProvider, string>> = {
  claude: 'claude-opus-4-8',
  openai: 'gpt-4o-mini',
  compatible: '',
};

export const aiProviderOptions: readonly { id: AiProvider; label: string }[] = [
  { id: 'off', label: 'Off (default)' },
  { id: 'claude', label: 'Claude API' },
  { id: 'openai', label: 'OpenAI API' },
  { id: 'compatible', label: 'OpenAI-compatible (LM Studio / Ollama)' },
];

const keyedProviders: readonly KeyedAiProvider[] = ['claude', 'openai', 'compatible'];

// A key found in the stored JSON of an older version whose provider was "off":
// it belongs to no service yet, so it waits here until the user picks one.
const unassignedKeyEntry = 'merovale-ai-key';

export function aiKeyEntry(provider: KeyedAiProvider): string {
  return `merovale-ai-key-${provider}`;
}

/** Every credential entry the AI settings read; load them before the first render. */
export const aiCredentialNames: readonly string[] = [...keyedProviders.map(aiKeyEntry), unassignedKeyEntry];

function isAiProvider(value: unknown): value is AiProvider {
  return value === 'off' || value === 'claude' || value === 'openai' || value === 'compatible';
}

function storedKeyOf(provider: KeyedAiProvider): string {
  return getCredential(aiKeyEntry(provider));
}

function anyStoredKey(): string {
  for (const p of keyedProviders) {
    const key = storedKeyOf(p);
    if (key !== '') return key;
  }
  return getCredential(unassignedKeyEntry);
}

function ignoreFailure(promise: Promise<void>): void {
  promise.catch(() => undefined);
}

// The key leaves the clear JSON only once the secure store has it: a failed
// write, or a store that keeps keys only for this run, must not lose it.
function moveLegacyKey(entry: string, key: string): void {
  setCredential(entry, key)
    .then(() => {
      if (credentialStoreKind() !== 'secure') return;
      const stored = readStoredJson(aiSettingsKey);
      if (!isRecord(stored) || !('apiKey' in stored)) return;
      const rest: Record<string, unknown> = { ...stored };
      delete rest.apiKey;
      writeStoredJson(aiSettingsKey, rest);
    })
    .catch(() => undefined);
}

/**
 * The stored settings with defaults filled in and the key of the stored
 * provider from the credential store. With provider "off" the key is any
 * stored key, so the settings panel can tell that something is still kept.
 */
export function loadAiSettings(): AiSettings {
  const settings: AiSettings = { ...defaultAiSettings };
  let legacyKey = '';
  try {
    const stored = readStoredJson(aiSettingsKey);
    if (isRecord(stored)) {
      if (isAiProvider(stored.provider)) settings.provider = stored.provider;
      if (typeof stored.model === 'string') settings.model = stored.model;
      if (typeof stored.baseUrl === 'string' && stored.baseUrl.trim() !== '') settings.baseUrl = stored.baseUrl;
      if (typeof stored.apiKey === 'string') legacyKey = stored.apiKey;
    }
  } catch {
    return { ...defaultAiSettings };
  }
  const provider = settings.provider;
  if (legacyKey !== '') {
    moveLegacyKey(provider === 'off' ? unassignedKeyEntry : aiKeyEntry(provider), legacyKey);
    settings.apiKey = legacyKey;
  } else {
    settings.apiKey = provider === 'off' ? anyStoredKey() : storedKeyOf(provider);
  }
  return settings;
}

/**
 * The settings after choosing another provider: model and base address stay,
 * the key becomes the new provider's own (or a not yet assigned key). Use this
 * rather than replacing `provider` alone.
 */
export function withAiProvider(settings: AiSettings, provider: AiProvider): AiSettings {
  if (provider === 'off') return { ...settings, provider, apiKey: settings.apiKey || anyStoredKey() };
  return { ...settings, provider, apiKey: storedKeyOf(provider) || getCredential(unassignedKeyEntry) };
}

/**
 * Writes the settings without the key, and the key to its provider's entry (an
 * empty key removes that entry). A key already kept for another provider is
 * not copied over. "off" with an empty key (the reset) removes every key.
 */
export function saveAiSettings(settings: AiSettings): void {
  writeStoredJson(aiSettingsKey, { provider: settings.provider, model: settings.model, baseUrl: settings.baseUrl });
  const key = settings.apiKey;
  const provider = settings.provider;
  if (provider === 'off') {
    if (key !== '') return;
    for (const name of aiCredentialNames) if (getCredential(name) !== '') ignoreFailure(setCredential(name, ''));
    return;
  }
  if (key === '') {
    ignoreFailure(setCredential(aiKeyEntry(provider), ''));
    return;
  }
  if (keyedProviders.some((p) => p !== provider && storedKeyOf(p) === key)) return;
  if (storedKeyOf(provider) !== key) ignoreFailure(setCredential(aiKeyEntry(provider), key));
  if (getCredential(unassignedKeyEntry) === key) ignoreFailure(setCredential(unassignedKeyEntry, ''));
}

/** The trimmed model, or the provider's default when blank ("" for "compatible"). */
export function aiModelFor(settings: AiSettings): string {
  const model = settings.model.trim();
  if (model !== '' || settings.provider === 'off') return model;
  return defaultAiModels[settings.provider];
}

/** What the user must set before the AI can be asked, or null when nothing. */
export function aiSettingsProblem(settings: AiSettings): string | null {
  if (settings.provider === 'off') return 'Turn on AI extraction in ⚙ Data Sources';
  if ((settings.provider === 'claude' || settings.provider === 'openai') && settings.apiKey === '') {
    return "Add your AI provider's API key in ⚙ Data Sources";
  }
  if (settings.provider === 'compatible' && aiModelFor(settings) === '') return 'Set the AI model name in ⚙ Data Sources';
  return null;
}

/** Throws the message of `aiSettingsProblem` when there is one. */
export function checkAiSettings(settings: AiSettings): void {
  const problem = aiSettingsProblem(settings);
  if (problem !== null) throw new Error(problem);
}
