// The JSON GET of the feeds layer. A refresh applies its results together, so
// one host that accepts the connection and never answers would hold every card
// back; each feed request therefore ends after a fixed limit.

import { fetchJson, hostOf } from './net';
import { withTimeout } from '../shared/time-limit';

export const feedTimeoutMs = 20_000;

/**
 * How much later than the page's limit the native transfer is ended. The
 * page's limit decides, with its own message; the host's is only a backstop
 * for a cancel that never arrives. Given the same figure, the host's clock,
 * which starts later but does not wait for a busy page, won the race on a
 * loaded machine and its curl wording reached the user.
 */
export const nativeBackstopMs = 5_000;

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
 * the native transfer is given a limit a little later, so it ends even if the
 * cancel does not reach it.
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
      fetchJson(url, headers, {
        ...init,
        signal: init.signal ? AbortSignal.any([init.signal, limit]) : limit,
        timeout: feedTimeoutMs + nativeBackstopMs,
      }),
    () => new FeedTimeoutError(hostOf(url)),
  );
}
