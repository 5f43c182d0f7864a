// Work a component can leave until the page's first frame is on screen: what
// it draws then lies where the user has not looked yet.
import { useEffect, useState } from 'react';

/** Whether the page has painted its first frame with content. */
function pagePainted(): boolean {
  return (
    typeof performance.getEntriesByType === 'function' &&
    performance.getEntriesByType('paint').some((e) => e.name === 'first-contentful-paint')
  );
}

/**
 * What waits for the first frame goes ahead after this long without one: a
 * page that is not drawn (its window hidden at start) paints none.
 */
export const firstPaintLatestMs = 1_000;

/**
 * Resolves in the task after the page's first frame with content is painted
 * (the frame's own task ends with its paint; a timer's task comes after it),
 * at once for a page that has painted it already, and after
 * `firstPaintLatestMs` for a page that paints none.
 */
export function whenFirstPainted(signal?: AbortSignal): Promise<void> {
  if (pagePainted()) return Promise.resolve();
  return new Promise((resolve) => {
    // A hidden page (the window held back until the page has fitted it) paints nothing: no need to wait.
    if (document.visibilityState === 'hidden') {
      const next = window.setTimeout(resolve);
      signal?.addEventListener('abort', () => window.clearTimeout(next));
      return;
    }
    let timer = 0;
    const latest = window.setTimeout(() => {
      cancelAnimationFrame(frame);
      resolve();
    }, firstPaintLatestMs);
    const frame = requestAnimationFrame(() => {
      window.clearTimeout(latest);
      timer = window.setTimeout(resolve);
    });
    signal?.addEventListener('abort', () => {
      cancelAnimationFrame(frame);
      window.clearTimeout(timer);
      window.clearTimeout(latest);
    });
  });
}

/**
 * Runs `run` at once on a page that has painted its first frame with
 * content, else when `whenFirstPainted` resolves; not at all once `signal`
 * is aborted.
 */
export function afterFirstPaint(run: () => void, signal: AbortSignal): void {
  if (pagePainted()) {
    run();
    return;
  }
  void whenFirstPainted(signal).then(() => {
    if (!signal.aborted) run();
  });
}

/**
 * False while a component drawn before the page's first paint is drawn;
 * true from the task after the frame that shows it is painted, and from the
 * start for a component the page draws later.
 */
export function useAfterFirstPaint(): boolean {
  const [painted, setPainted] = useState(pagePainted);
  useEffect(() => {
    if (painted) return;
    const gone = new AbortController();
    void whenFirstPainted(gone.signal).then(() => setPainted(true));
    return () => gone.abort();
  }, [painted]);
  return painted;
}
