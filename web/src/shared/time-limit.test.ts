import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { withTimeout } from './time-limit';

beforeEach(() => {
  vi.useFakeTimers({ toFake: ['setTimeout', 'clearTimeout'] });
});
afterEach(() => {
  vi.useRealTimers();
});

const abortable = (signal: AbortSignal) =>
  new Promise<string>((_, reject) => signal.addEventListener('abort', () => reject(new Error('aborted by the signal'))));

describe('withTimeout', () => {
  it('hands back the work result and leaves no timer behind', async () => {
    await expect(withTimeout(1000, () => Promise.resolve(7))).resolves.toBe(7);
    await expect(
      withTimeout(
        1000,
        () => Promise.resolve(8),
        () => new Error('late'),
      ),
    ).resolves.toBe(8);
    expect(vi.getTimerCount()).toBe(0);
  });

  it('without an expiry error, aborts the signal at the limit and waits for the work to end', async () => {
    const outcome = withTimeout(1000, abortable).catch((e: unknown) => e);
    await vi.advanceTimersByTimeAsync(999);
    await vi.advanceTimersByTimeAsync(1);
    expect(await outcome).toEqual(new Error('aborted by the signal'));
  });

  it('with an expiry error, rejects with it at once, also for work that ignores the signal', async () => {
    let seen: unknown;
    const outcome = withTimeout(
      1000,
      (signal) => {
        signal.addEventListener('abort', () => (seen = signal.reason));
        return new Promise<never>(() => undefined);
      },
      () => new Error('did not answer'),
    ).catch((e: unknown) => e);
    await vi.advanceTimersByTimeAsync(1000);
    const error = await outcome;
    expect(error).toEqual(new Error('did not answer'));
    expect(seen).toBe(error);
  });
});
