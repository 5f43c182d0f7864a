// The page's one network call and the JSON GET built on it. Every request of
// the page goes through `netFetch`, so the transport is chosen in one place.

import { nativeHttpFetch, type NativeOptions } from './http';
import { isInApp } from './platform';

/** A fetch's options, plus the native transfer's overall limit in ms. */
export type NetInit = RequestInit & Pick<NativeOptions, 'timeout'>;

export type NetFetch = (input: string | URL, init?: NetInit) => Promise<Response>;

// The bridge is injected before any page script runs, so this never changes.
const inApp = isInApp();

/**
 * Fetch in the web platform's form. Inside the application it goes through the
 * native HTTP client (no cross-origin limits); in a browser it is the browser's
 * fetch. Adds no header and no time-out of its own: pass an abort signal for
 * one, and `timeout` so that the native transfer ends too (the browser's fetch
 * has no such limit; there it is dropped).
 */
export const netFetch: NetFetch = (input, init) => {
  if (inApp) return nativeHttpFetch(input, init);
  if (!init || !('timeout' in init)) return globalThis.fetch(input, init);
  const { timeout: _timeout, ...browserInit } = init;
  void _timeout;
  return globalThis.fetch(input, browserInit);
};

/** A reply whose status is not 2xx. `host` keeps the port when the URL has one. */
export class HttpError extends Error {
  readonly status: number;
  readonly host: string;

  constructor(status: number, host: string) {
    super(`HTTP ${status} from ${host}`);
    this.name = 'HttpError';
    this.status = status;
    this.host = host;
  }
}

export function hostOf(url: string | URL): string {
  try {
    return new URL(String(url)).host;
  } catch {
    return String(url);
  }
}

/**
 * GET with "Accept: application/json" (extra headers may override it); throws
 * an HttpError on a non-2xx status and the JSON parser's error on a body that
 * is not JSON.
 */
export async function fetchJson(
  url: string,
  headers: Record<string, string> = {},
  init: Omit<NetInit, 'headers' | 'method'> = {},
): Promise<unknown> {
  const all = new Headers({ Accept: 'application/json' });
  for (const [name, value] of Object.entries(headers)) all.set(name, value);
  const res = await netFetch(url, { ...init, method: 'GET', headers: all });
  if (!res.ok) throw new HttpError(res.status, hostOf(url));
  return JSON.parse(await res.text()) as unknown;
}

/** A refused key or a rate limit: retrying another request of the same kind will not help. */
export function isAuthOrLimitError(error: unknown): boolean {
  return error instanceof HttpError && (error.status === 401 || error.status === 403 || error.status === 429);
}
