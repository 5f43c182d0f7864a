import { beforeEach, describe, expect, it, vi } from 'vitest';
import { useMemoryStorage, type MemoryStorage } from '../testing/memory-storage';
import { getCredential, setCredential } from '../native/credentials';
import {
  aiCredentialNames,
  aiKeyEntry,
  aiModelFor,
  aiSettingsKey,
  checkAiSettings,
  defaultAiSettings,
  loadAiSettings,
  saveAiSettings,
  withAiProvider,
  type AiSettings,
} from './ai-settings';
import { flush } from '../testing/flush';

let storage: MemoryStorage;
const stored = () => JSON.parse(storage.getItem(aiSettingsKey) ?? 'null') as unknown;

beforeEach(() => {
  storage = useMemoryStorage();
  // A key one test stores must not be read by the next.
  for (const name of aiCredentialNames) void setCredential(name, '');
  return () => {
    vi.unstubAllGlobals();
    vi.restoreAllMocks();
  };
});

describe('loadAiSettings', () => {
  it.each([
    ['nothing stored', null],
    ['bad JSON', '{oops'],
    ['a list', '["claude"]'],
  ])('%s gives the defaults', (_name, text) => {
    if (text !== null) storage.setItem(aiSettingsKey, text);
    expect(loadAiSettings()).toEqual(defaultAiSettings);
  });

  it('takes valid fields and defaults the rest', () => {
    storage.setItem(aiSettingsKey, JSON.stringify({ provider: 'gemini', model: 5, baseUrl: '   ' }));
    expect(loadAiSettings()).toEqual(defaultAiSettings);
    storage.setItem(aiSettingsKey, JSON.stringify({ provider: 'compatible', model: 'qwen', baseUrl: ' http://localhost:11434/v1 ' }));
    expect(loadAiSettings()).toEqual({ provider: 'compatible', apiKey: '', model: 'qwen', baseUrl: ' http://localhost:11434/v1 ' });
  });

  it('moves a key found in the stored JSON to the provider stored with it', async () => {
    const creds = await import('../native/credentials');
    vi.spyOn(creds, 'credentialStoreKind').mockReturnValue('secure');
    storage.setItem(aiSettingsKey, JSON.stringify({ provider: 'openai', apiKey: 'sk-old', model: '' }));
    expect(loadAiSettings().apiKey).toBe('sk-old');
    await flush();
    expect(getCredential(aiKeyEntry('openai'))).toBe('sk-old');
    expect(getCredential(aiKeyEntry('claude'))).toBe('');
    expect(stored()).toEqual({ provider: 'openai', model: '' });
    expect(loadAiSettings().apiKey).toBe('sk-old');
    expect(withAiProvider(loadAiSettings(), 'claude').apiKey).toBe('');
  });

  it('keeps a key in the JSON while the store keeps keys only for this run', async () => {
    storage.setItem(aiSettingsKey, JSON.stringify({ provider: 'claude', apiKey: 'sk-a' }));
    expect(loadAiSettings().apiKey).toBe('sk-a');
    await flush();
    expect(getCredential(aiKeyEntry('claude'))).toBe('sk-a');
    expect(stored()).toEqual({ provider: 'claude', apiKey: 'sk-a' });
  });

  it('keeps a key in the JSON while the credential store cannot take it', async () => {
    const creds = await import('../native/credentials');
    const spy = vi.spyOn(creds, 'setCredential').mockRejectedValue('no keyring');
    try {
      storage.setItem(aiSettingsKey, JSON.stringify({ provider: 'claude', apiKey: 'sk-a' }));
      expect(loadAiSettings().apiKey).toBe('sk-a');
      await flush();
      expect(stored()).toEqual({ provider: 'claude', apiKey: 'sk-a' });
    } finally {
      spy.mockRestore();
    }
  });
});

describe('keys per provider', () => {
  it('saving writes no key to storage and the key only to its own provider', () => {
    saveAiSettings({ ...defaultAiSettings, provider: 'claude', apiKey: 'sk-ant' });
    expect(storage.getItem(aiSettingsKey)).not.toContain('sk-ant');
    expect(stored()).toEqual({ provider: 'claude', model: '', baseUrl: defaultAiSettings.baseUrl });
    expect(getCredential(aiKeyEntry('claude'))).toBe('sk-ant');

    const openai = withAiProvider(loadAiSettings(), 'openai');
    expect(openai.apiKey).toBe('');
    saveAiSettings(openai);
    expect(loadAiSettings()).toMatchObject({ provider: 'openai', apiKey: '' });
    expect(() => checkAiSettings(loadAiSettings())).toThrow("Add your AI provider's API key in ⚙ Data Sources");

    saveAiSettings({ ...openai, apiKey: 'sk-o' });
    saveAiSettings(withAiProvider(loadAiSettings(), 'claude'));
    expect(loadAiSettings().apiKey).toBe('sk-ant');
    saveAiSettings(withAiProvider(loadAiSettings(), 'compatible'));
    expect(loadAiSettings().apiKey).toBe('');
  });

  it('never copies one provider key into another entry, even when the panel carries it over', () => {
    saveAiSettings({ ...defaultAiSettings, provider: 'claude', apiKey: 'sk-ant' });
    saveAiSettings({ ...loadAiSettings(), provider: 'compatible' });
    expect(getCredential(aiKeyEntry('compatible'))).toBe('');
    expect(loadAiSettings()).toMatchObject({ provider: 'compatible', apiKey: '' });
  });

  it('switching to off keeps the keys; the reset removes them all', () => {
    saveAiSettings({ ...defaultAiSettings, provider: 'openai', apiKey: 'sk-o' });
    saveAiSettings(withAiProvider(loadAiSettings(), 'off'));
    expect(getCredential(aiKeyEntry('openai'))).toBe('sk-o');
    expect(loadAiSettings()).toEqual({ ...defaultAiSettings, apiKey: 'sk-o' });
    saveAiSettings({ ...defaultAiSettings });
    expect(getCredential(aiKeyEntry('openai'))).toBe('');
    expect(loadAiSettings()).toEqual(defaultAiSettings);
  });

  it('an empty key removes only its own provider entry', async () => {
    await setCredential(aiKeyEntry('claude'), 'sk-ant');
    await setCredential(aiKeyEntry('openai'), 'sk-o');
    saveAiSettings({ ...defaultAiSettings, provider: 'claude', apiKey: '' });
    expect(getCredential(aiKeyEntry('claude'))).toBe('');
    expect(getCredential(aiKeyEntry('openai'))).toBe('sk-o');
  });

  it('a stored key of an older version without a provider goes to the next provider chosen', async () => {
    const creds = await import('../native/credentials');
    vi.spyOn(creds, 'credentialStoreKind').mockReturnValue('secure');
    storage.setItem(aiSettingsKey, JSON.stringify({ provider: 'off', apiKey: 'sk-x' }));
    expect(loadAiSettings().apiKey).toBe('sk-x');
    await flush();
    expect(stored()).toEqual({ provider: 'off' });
    const chosen = withAiProvider(loadAiSettings(), 'claude');
    expect(chosen.apiKey).toBe('sk-x');
    saveAiSettings(chosen);
    expect(withAiProvider(loadAiSettings(), 'openai').apiKey).toBe('');
    expect(loadAiSettings().apiKey).toBe('sk-x');
  });
});

describe('checkAiSettings', () => {
  const s = (over: Partial<AiSettings>): AiSettings => ({ ...defaultAiSettings, ...over });
  it.each([
    [s({}), 'Turn on AI extraction in ⚙ Data Sources'],
    [s({ provider: 'claude' }), "Add your AI provider's API key in ⚙ Data Sources"],
    [s({ provider: 'openai', model: 'gpt' }), "Add your AI provider's API key in ⚙ Data Sources"],
    [s({ provider: 'compatible', model: '  ' }), 'Set the AI model name in ⚙ Data Sources'],
    [s({ provider: 'compatible', model: 'qwen' }), null],
    [s({ provider: 'claude', apiKey: 'k' }), null],
  ])('%o → %s', (settings, message) => {
    if (message === null) expect(() => checkAiSettings(settings)).not.toThrow();
    else expect(() => checkAiSettings(settings)).toThrow(message);
  });

  it('aiModelFor falls back to the provider default', () => {
    expect(aiModelFor(s({ provider: 'claude' }))).toBe('claude-opus-4-8');
    expect(aiModelFor(s({ provider: 'openai', model: ' ' }))).toBe('gpt-4o-mini');
    expect(aiModelFor(s({ provider: 'compatible' }))).toBe('');
  });
});
