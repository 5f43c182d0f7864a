// Waiting on a condition read from outside the page, with a deadline.

/**
 * Reads `read` until `done` holds for what it returned, and hands that back;
 * past the deadline it throws, naming `what` and what was seen last.
 */
export async function eventually<R>(
  what: string,
  read: () => R | Promise<R>,
  done: (value: R) => boolean = Boolean,
  timeoutMs = 15_000,
): Promise<R> {
  const end = Date.now() + timeoutMs;
  for (;;) {
    const value = await read();
    if (done(value)) return value;
    if (Date.now() > end) throw new Error(`timed out waiting for ${what}; last seen: ${JSON.stringify(value)}`);
    await new Promise((r) => setTimeout(r, 100));
  }
}
