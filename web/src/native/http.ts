// The web fetch function carried over the native HTTP client service: the
// page gets an ordinary Response whose body streams from the native side.

import { callNativeCommand } from './bridge';

const cancelled = 'Request cancelled';

/**
 * Whether a request failed only because it was called off: by its caller
 * here, or by the host when the page that made it went away. Such a failure
 * says nothing about the service asked.
 */
export function isCancelledRequest(failure: unknown): boolean {
  const text = failure instanceof Error ? failure.message : failure;
  return text === cancelled || text === 'Request canceled' || (failure instanceof DOMException && failure.name === 'AbortError');
}

interface ReplyHead {
  status: number;
  statusText: string;
  url: string;
  headers: [string, string][];
  rid: number;
}

export interface NativeOptions {
  maxRedirections?: number;
  connectTimeout?: number;
  /** The whole transfer's limit in ms, redirects and body included. */
  timeout?: number;
  proxy?: unknown;
  danger?: unknown;
}

const noBody = new Set([101, 103, 204, 205, 304]);

// A Response keeps its own url and headers; a clone must keep them too.
function withUrl(response: Response, url: string): Response {
  Object.defineProperty(response, 'url', { value: url, enumerable: true });
  const clone = response.clone.bind(response);
  Object.defineProperty(response, 'clone', { value: () => withUrl(clone(), url) });
  return response;
}

function headerList(init: HeadersInit | undefined): [string, string][] {
  if (!init) return [];
  const pairs = init instanceof Headers ? [...init] : Array.isArray(init) ? init : Object.entries(init);
  return pairs.map(([name, value]) => [name.toLowerCase(), String(value)]);
}

export async function nativeHttpFetch(input: RequestInfo | URL, init?: RequestInit & NativeOptions): Promise<Response> {
  const signal = init?.signal ?? undefined;
  if (signal?.aborted) throw new Error(cancelled);

  const { maxRedirections, connectTimeout, timeout, proxy, danger, signal: _signal, ...options } = init ?? {};
  void _signal;
  // Headers as the page gave them, in its order (a Headers object would sort
  // them), kept even where a browser would drop them (User-Agent, for one).
  const headers = headerList(options.headers);

  const request = new Request(input, options);
  const bytes = new Uint8Array(await request.arrayBuffer());
  const data = bytes.byteLength > 0 ? bytes : null;
  // The platform's own additions (a text body's content type) unless given.
  request.headers.forEach((value, name) => {
    if (!headers.some(([given]) => given === name)) headers.push([name, value]);
  });

  if (signal?.aborted) throw new Error(cancelled);

  const rid = await callNativeCommand<number>(
    'http.fetch',
    {
      clientConfig: {
        method: request.method,
        url: request.url,
        headers,
        data: null,
        maxRedirections,
        connectTimeout,
        // The native side reads whole milliseconds; anything else leaves its default.
        timeout: typeof timeout === 'number' && Number.isFinite(timeout) && timeout > 0 ? Math.ceil(timeout) : undefined,
        proxy,
        danger,
      },
    },
    data ? { body: data } : undefined,
  );

  const cancel = () => {
    void callNativeCommand('http.fetch_cancel', { rid }).catch(() => {});
  };
  if (signal?.aborted) {
    cancel();
    throw new Error(cancelled);
  }
  signal?.addEventListener('abort', cancel, { once: true });

  let head: ReplyHead;
  try {
    head = await callNativeCommand<ReplyHead>('http.fetch_send', { rid });
  } catch (e) {
    signal?.removeEventListener('abort', cancel);
    throw e;
  }

  const bodyId = head.rid;
  const cancelBody = () => {
    void callNativeCommand('http.fetch_cancel_body', { rid: bodyId }).catch(() => {});
  };
  let onAbort: (() => void) | undefined;
  const done = () => {
    signal?.removeEventListener('abort', cancel);
    if (onAbort) signal?.removeEventListener('abort', onAbort);
  };

  const body = noBody.has(head.status)
    ? null
    : new ReadableStream<Uint8Array>({
        start(controller) {
          onAbort = () => {
            controller.error(cancelled);
            cancelBody();
          };
          signal?.addEventListener('abort', onAbort, { once: true });
        },
        async pull(controller) {
          let chunk: Uint8Array;
          try {
            chunk = await callNativeCommand<Uint8Array>('http.fetch_read_body', { rid: bodyId });
          } catch (e) {
            done();
            controller.error(e);
            cancelBody();
            return;
          }
          if (chunk[chunk.length - 1] === 1) {
            done();
            controller.close();
            return;
          }
          controller.enqueue(chunk.subarray(0, chunk.length - 1));
        },
        cancel() {
          done();
          cancelBody();
        },
      });
  if (!body) done();

  const replyHeaders = new Headers();
  for (const [name, value] of head.headers) {
    try {
      replyHeaders.append(name, value);
    } catch {
      // a header the platform cannot hold is left out
    }
  }
  return withUrl(new Response(body, { status: head.status, statusText: head.statusText, headers: replyHeaders }), head.url);
}
