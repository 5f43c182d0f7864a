/**
 * Runs `work` with a signal that aborts once `ms` have passed.
 *
 * Without `expired`, the caller waits for `work` to settle, as a rule by
 * rejecting on the abort. With it, the result rejects with `expired()` the
 * moment the time is up and the signal aborts with that error as its reason:
 * a transport slow to notice the abort, or work that takes no signal at all,
 * cannot hold the caller past the limit.
 */
export function withTimeout<T>(ms: number, work: (signal: AbortSignal) => Promise<T>, expired?: () => Error): Promise<T> {
  const limit = new AbortController();
  let timer: ReturnType<typeof setTimeout> | undefined;
  const ran = work(limit.signal);
  const outcome = expired
    ? Promise.race([
        ran,
        new Promise<never>((_, reject) => {
          timer = setTimeout(() => {
            const error = expired();
            reject(error);
            limit.abort(error);
          }, ms);
        }),
      ])
    : ((timer = setTimeout(() => limit.abort(), ms)), ran);
  return outcome.finally(() => clearTimeout(timer));
}
