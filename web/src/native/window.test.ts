import { afterEach, describe, expect, it, vi } from 'vitest';
import { installFakeBridge } from '../testing/fake-bridge';
import { compositingEvent, subscribeCompositing } from './window';

afterEach(() => {
  vi.unstubAllGlobals();
});

describe('subscribeCompositing', () => {
  it('outside the application always composites', () => {
    const seen: boolean[] = [];
    subscribeCompositing((c) => seen.push(c))();
    expect(seen).toEqual([true]);
  });

  it('starts from the state the host set, follows its events and stops', async () => {
    let handler = 0;
    const fake = installFakeBridge({
      'event.listen': (a) => ((handler = a.handler as number), 7),
      'event.unlisten': () => null,
    });
    window.__merovaleCompositing = false;
    const seen: boolean[] = [];
    const stop = subscribeCompositing((c) => seen.push(c));
    expect(seen).toEqual([false]);
    await vi.waitFor(() => expect(handler).not.toBe(0));
    expect(fake.calls[0].args).toMatchObject({ event: compositingEvent });

    fake.fire(handler, { event: compositingEvent, id: 7, payload: { composited: true } });
    fake.fire(handler, { event: compositingEvent, id: 7, payload: { composited: 'yes' } });
    fake.fire(handler, { event: compositingEvent, id: 7, payload: null });
    expect(seen).toEqual([false, true]);

    stop();
    fake.fire(handler, { event: compositingEvent, id: 7, payload: { composited: false } });
    expect(seen).toEqual([false, true]);
    await vi.waitFor(() => expect(fake.calls.map((c) => c.name)).toContain('event.unlisten'));
  });

  it('reads a missing start state as composited and survives a refused listen', async () => {
    const fake = installFakeBridge({ 'event.listen': () => Promise.reject('Command event.listen not allowed by ACL') });
    const seen: boolean[] = [];
    const stop = subscribeCompositing((c) => seen.push(c));
    await vi.waitFor(() => expect(fake.calls).toHaveLength(1));
    stop();
    expect(seen).toEqual([true]);
  });
});
