// The JSON GET of the feeds layer. A refresh applies its results together, so
// one host that accepts the connection and never answers would hold every card
// back; each feed request therefore ends after a fixed limit.

import { fetchJson, hostOf } from './net';
import { withTimeout } from '../shared/time-limit';

export const feedTimeoutMs = 20_000;

/** A feed host that did not answer in time: a failure like any other. */
export class FeedTimeoutError extends Error {
  readonly host: string;

  constructor(host: string) {
    super(`${host} did not answer within ${feedTimeoutMs / 1000} s`);
    this.host = host;
  }
}

/**
 * `fetchJson` that fails with a FeedTimeoutError when the whole exchange
 * (answer and body) takes longer than `feedTimeoutMs`, and cancels the request;
 * the native transfer is given the same limit, so it ends even if the cancel
 * does not reach it.
 * An abort signal of the caller still ends it at once, with its own reason.
 */
export function feedFetchJson(
  url: string,
  headers: Record<string, string> = {},
  init: Omit<RequestInit, 'headers' | 'method'> = {},
): Promise<unknown> {
  return withTimeout(
    feedTimeoutMs,
    (limit) =>
      fetchJson(url, headers, { ...init, signal: init.signal ? AbortSignal.any([init.signal, limit]) : limit, timeout: feedTimeoutMs }),
    () => new FeedTimeoutError(hostOf(url)),
  );
}
