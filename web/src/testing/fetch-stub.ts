// A stand-in for the page's fetch in unit tests: each request is answered by
// `answer` from its URL, and the addresses asked are kept in order.
import { vi } from 'vitest';

export type FetchAnswer = (url: URL) => Response | Promise<Response>;

/** Replaces the global fetch; returns the list the asked addresses go into. */
export function stubFetch(answer: FetchAnswer): string[] {
  const urls: string[] = [];
  vi.stubGlobal('fetch', async (input: string | URL) => {
    urls.push(String(input));
    return answer(new URL(String(input)));
  });
  return urls;
}

/** A reply with `body` as JSON. */
export const json = (body: unknown, status = 200) => new Response(JSON.stringify(body), { status });
