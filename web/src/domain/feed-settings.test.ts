import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { useMemoryStorage } from '../testing/memory-storage';
import { flush } from '../testing/flush';

const store = vi.hoisted(() => ({
  entries: new Map<string, string>(),
  kind: 'secure' as 'secure' | 'memory',
  failing: false,
}));

vi.mock('../native/credentials', () => ({
  getCredential: (name: string) => store.entries.get(name) ?? '',
  setCredential: async (name: string, value: string) => {
    await Promise.resolve();
    if (store.failing) throw 'secret service unavailable';
    if (value === '') store.entries.delete(name);
    else store.entries.set(name, value);
  },
  credentialStoreKind: () => store.kind,
}));

const { defaultFeedSettings, feedCredentialName, loadFeedSettings, saveFeedSettings } = await import('./feed-settings');

const key = 'merovale-sources-v1';
let storage: ReturnType<typeof useMemoryStorage>;

beforeEach(() => {
  storage = useMemoryStorage();
  store.entries.clear();
  store.kind = 'secure';
  store.failing = false;
});
afterEach(() => {
  vi.unstubAllGlobals();
});

describe('loadFeedSettings', () => {
  it.each([
    ['nothing stored', null],
    ['not JSON', '{gold:'],
    ['a number', '42'],
    ['a string', '"gold"'],
    ['an array', '[1,2]'],
  ])('%s gives the defaults', (_, text) => {
    if (text !== null) storage.setItem(key, text);
    expect(loadFeedSettings()).toEqual(defaultFeedSettings());
  });

  it('lays a partial slot over its default and drops unknown slots', () => {
    storage.setItem(key, JSON.stringify({ fx: { provider: 'custom' }, extra: { provider: 'x' } }));
    const settings = loadFeedSettings();
    expect(settings.fx).toEqual({ provider: 'custom', customUrl: '', aiUrl: '', apiKey: '' });
    expect(settings.gold).toEqual(defaultFeedSettings().gold);
    expect(settings.goldLt.provider).toBe('off');
    expect(Object.keys(settings)).toEqual(['gold', 'silver', 'fx', 'goldLt', 'silverLt']);
  });

  it('keeps a provider id that no list holds (the requests treat it as the default service)', () => {
    storage.setItem(key, JSON.stringify({ gold: { provider: 'metals-live' } }));
    expect(loadFeedSettings().gold.provider).toBe('metals-live');
  });

  it('a field or slot of the wrong type gives its default', () => {
    storage.setItem(
      key,
      JSON.stringify({
        gold: { provider: 7, customUrl: null, aiUrl: ['x'] },
        silver: 3,
        fx: 'custom',
        goldLt: { provider: 'custom', customUrl: 'https://x.test/h' },
      }),
    );
    const settings = loadFeedSettings();
    expect(settings.gold).toEqual(defaultFeedSettings().gold);
    expect(settings.silver).toEqual(defaultFeedSettings().silver);
    expect(settings.fx).toEqual(defaultFeedSettings().fx);
    expect(settings.goldLt.customUrl).toBe('https://x.test/h');
  });

  it('puts the keys back from the credential store', () => {
    store.entries.set(feedCredentialName('silverLt'), 'k-silver');
    storage.setItem(key, JSON.stringify({ silverLt: { provider: 'gold-api-history', apiKey: '' } }));
    expect(loadFeedSettings().silverLt).toMatchObject({ provider: 'gold-api-history', apiKey: 'k-silver' });
  });
});

describe('keys never stay in local storage', () => {
  it('saving blanks every key in the JSON and hands it to the store', async () => {
    const settings = defaultFeedSettings();
    settings.goldLt = { provider: 'gold-api-history', customUrl: '', aiUrl: '', apiKey: 'secret-1' };
    saveFeedSettings(settings);
    await flush();
    expect(storage.getItem(key)).not.toContain('secret-1');
    expect(store.entries.get(feedCredentialName('goldLt'))).toBe('secret-1');
    expect(loadFeedSettings().goldLt.apiKey).toBe('secret-1');

    settings.goldLt = { ...settings.goldLt, apiKey: '' };
    saveFeedSettings(settings);
    await flush();
    expect(store.entries.has(feedCredentialName('goldLt'))).toBe(false);
  });

  it('a key of the older form is used, moved to the store, then removed from the JSON', async () => {
    storage.setItem(key, JSON.stringify({ goldLt: { provider: 'gold-api-history', apiKey: 'old-key' } }));
    expect(loadFeedSettings().goldLt.apiKey).toBe('old-key');
    await flush();
    expect(store.entries.get(feedCredentialName('goldLt'))).toBe('old-key');
    expect(JSON.parse(storage.getItem(key) ?? '')).toEqual({ goldLt: { provider: 'gold-api-history', apiKey: '' } });
  });

  it.each([
    ['the store refuses it', () => (store.failing = true)],
    ['the store only lives in memory', () => (store.kind = 'memory')],
  ])('the older key stays in the JSON when %s', async (_, arrange) => {
    arrange();
    const text = JSON.stringify({ goldLt: { provider: 'gold-api-history', apiKey: 'old-key' } });
    storage.setItem(key, text);
    expect(loadFeedSettings().goldLt.apiKey).toBe('old-key');
    await flush();
    expect(storage.getItem(key)).toBe(text);
  });
});
