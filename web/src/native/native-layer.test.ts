import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { createCredentialStore, type CredentialStore } from './credentials';
import { subscribeAppEvent } from './events';
import { installFakeBridge } from '../testing/fake-bridge';
import { saveCsvFile, saveJsonFile, writeTextFile } from './files';
import { currentAppWindow } from './window';

afterEach(() => {
  vi.unstubAllGlobals();
});

describe('app events', () => {
  it('listens with a page callback and stops in order: page first, then native', async () => {
    const fake = installFakeBridge({ 'event.listen': () => 42, 'event.unlisten': () => null });
    const seen: unknown[] = [];
    const stop = await subscribeAppEvent('merovale://menu-help', (e) => seen.push(e));
    const listen = fake.calls[0].args;
    expect(listen).toMatchObject({ event: 'merovale://menu-help', target: { kind: 'Any' } });
    fake.fire(listen.handler as number, { event: 'merovale://menu-help', id: 42, payload: null });
    expect(seen).toEqual([{ event: 'merovale://menu-help', id: 42, payload: null }]);
    await stop();
    expect(fake.calls[1]).toMatchObject({ name: 'event.unlisten', args: { event: 'merovale://menu-help', eventId: 42 } });
    fake.fire(listen.handler as number, { event: 'merovale://menu-help', id: 42, payload: null });
    expect(seen).toHaveLength(1);
  });
});

describe('files', () => {
  it('saves through the dialog and the write, or resolves "" when cancelled', async () => {
    let answer: string | null = '/home/u/metal-holding.csv';
    const fake = installFakeBridge({ 'dialog.save': () => answer, 'fs.write_text_file': () => null });
    expect(await saveCsvFile('metal-holding.csv', 'a,b\n£1')).toBe('/home/u/metal-holding.csv');
    expect(fake.calls[0].args).toEqual({
      options: { defaultPath: 'metal-holding.csv', filters: [{ name: 'CSV', extensions: ['csv'] }] },
    });
    expect(Object.isFrozen(fake.calls[0].args.options)).toBe(true);
    const write = fake.calls[1];
    expect(write.options?.headers).toEqual({ path: '%2Fhome%2Fu%2Fmetal-holding.csv' });
    expect(new TextDecoder().decode(write.options?.body)).toBe('a,b\n£1');

    answer = null;
    expect(await saveJsonFile('metal-holding-backup.json', '{}')).toBe('');
    expect(fake.calls).toHaveLength(3);
    expect(fake.calls[2].args).toMatchObject({ options: { filters: [{ name: 'JSON', extensions: ['json'] }] } });
  });

  it('a refused write rejects with the native message', async () => {
    installFakeBridge({ 'fs.write_text_file': () => Promise.reject('forbidden path: /etc/x') });
    await expect(writeTextFile('/etc/x', 'x')).rejects.toBe('forbidden path: /etc/x');
  });
});

describe('window', () => {
  it('sets the logical content size of its own window', async () => {
    const fake = installFakeBridge({ 'window.set_size': () => null });
    await currentAppWindow().setSize({ width: 440, height: 612 });
    expect(fake.calls[0].args).toEqual({ label: 'main', value: { Logical: { width: 440, height: 612 } } });
  });
});

describe('credentials', () => {
  let credentials: CredentialStore;
  beforeEach(() => {
    credentials = createCredentialStore();
  });

  it('loads once, reads synchronously and writes through', async () => {
    const store = new Map([['gold-api-history', 'k-123']]);
    const fake = installFakeBridge({
      'credentials.get': (a) => ({ value: store.get(a.name as string) ?? null, store: 'secure' }),
      'credentials.set': (a) => (store.set(a.name as string, a.value as string), { store: 'secure' }),
      'credentials.delete': (a) => (store.delete(a.name as string), { store: 'secure' }),
    });
    await credentials.load(['gold-api-history', 'ai-key']);
    expect(credentials.get('gold-api-history')).toBe('k-123');
    expect(credentials.get('ai-key')).toBe('');
    expect(credentials.kind()).toBe('secure');
    await credentials.set('ai-key', 'sk-1');
    expect(store.get('ai-key')).toBe('sk-1');
    await credentials.set('gold-api-history', '');
    expect(store.has('gold-api-history')).toBe(false);
    expect(credentials.get('gold-api-history')).toBe('');
    expect(fake.calls.map((c) => c.name)).toEqual(['credentials.get', 'credentials.get', 'credentials.set', 'credentials.delete']);
  });

  it('says so when the keys live only in memory, and never rejects on load', async () => {
    installFakeBridge({ 'credentials.get': () => Promise.reject('credential store: no answer') });
    await credentials.load(['ai-key']);
    expect(credentials.get('ai-key')).toBe('');
    installFakeBridge({ 'credentials.set': () => ({ store: 'memory' }) });
    await credentials.set('ai-key', 'sk-2');
    expect(credentials.kind()).toBe('memory');
    expect(credentials.get('ai-key')).toBe('sk-2');
  });
});
