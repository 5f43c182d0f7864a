// A stand-in for the native bridge in the page's unit tests: each operation
// is a function of its arguments; every call is recorded.
import { vi } from 'vitest';
import type { InvokeOptions, MerovaleBridge } from '../native/platform';

export type FakeOp = (args: Record<string, unknown>, options?: InvokeOptions) => unknown;

export interface FakeBridge extends MerovaleBridge {
  calls: { name: string; args: Record<string, unknown>; options?: InvokeOptions }[];
  ops: Record<string, FakeOp>;
  fire(id: number, payload: unknown): void;
}

export function installFakeBridge(ops: Record<string, FakeOp> = {}, windowLabel = 'main'): FakeBridge {
  const callbacks = new Map<number, (payload: unknown) => void>();
  let next = 1;
  const fake: FakeBridge = {
    calls: [],
    ops,
    windowLabel,
    async invoke(name, args = {}, options) {
      fake.calls.push({ name, args: args as Record<string, unknown>, options });
      const op = fake.ops[name];
      if (!op) throw `Command ${name} not found`;
      return await op(args as Record<string, unknown>, options);
    },
    transformCallback(fn) {
      const id = next++;
      callbacks.set(id, fn);
      return id;
    },
    unregisterCallback(id) {
      callbacks.delete(id);
    },
    fire(id, payload) {
      callbacks.get(id)?.(payload);
    },
  };
  vi.stubGlobal('window', { merovaleBridge: fake });
  return fake;
}
