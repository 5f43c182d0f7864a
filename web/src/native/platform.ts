// Where the page runs: the desktop application, the phone build, or a plain
// browser. The host injects its bridge object before any page script runs, so
// these answers never change during a page's life.

export interface InvokeOptions {
  /** Call headers, as text. */
  headers?: Record<string, string>;
  /** A raw body; the native side gets the bytes as they are. */
  body?: Uint8Array;
}

export interface MerovaleBridge {
  invoke(name: string, args?: unknown, options?: InvokeOptions): Promise<unknown>;
  transformCallback(callback: (payload: unknown) => void, once?: boolean): number;
  unregisterCallback(id: number): void;
  readonly windowLabel: string;
}

declare global {
  interface Window {
    merovaleBridge?: MerovaleBridge;
  }
}

export function bridge(): MerovaleBridge | undefined {
  return typeof window === 'undefined' ? undefined : window.merovaleBridge;
}

export function isInApp(): boolean {
  return typeof window !== 'undefined' && window.merovaleBridge !== undefined;
}

export function isAndroid(): boolean {
  return typeof navigator !== 'undefined' && /android/i.test(navigator.userAgent ?? '');
}

export function isDesktopApp(): boolean {
  return isInApp() && !isAndroid();
}
