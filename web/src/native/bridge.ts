import { bridge, type InvokeOptions } from './platform';

export type CommandOptions = InvokeOptions;

/**
 * Calls a native command or framework operation. Resolves with its JSON answer
 * (a Uint8Array for operations that answer with bytes); rejects with the native
 * side's message, a plain string.
 */
export function callNativeCommand<T = unknown>(name: string, args: unknown = {}, options?: CommandOptions): Promise<T> {
  const b = bridge();
  // eslint-disable-next-line @typescript-eslint/prefer-promise-reject-errors -- the same plain string the native side rejects with
  if (!b) return Promise.reject(`Command ${name} not found`);
  return b.invoke(name, args, options) as Promise<T>;
}

/** Registers a page function that the native side can call back; returns its id. */
export function registerPageCallback(callback: (payload: unknown) => void, once = false): number {
  const b = bridge();
  if (!b) throw new Error('No native bridge');
  return b.transformCallback(callback, once);
}

/** Forgets a callback registered with `registerPageCallback`. */
export function unregisterPageCallback(id: number): void {
  bridge()?.unregisterCallback(id);
}
