// For `make bench`: the layouts the page forces before its first frame, read
// through the Performance API with the first render's other parts
// (app/first-render-marks.ts). Nothing is recorded once the first render is
// marked.

/** Runs `read` (a read of geometry, which lays the page out) and records its time. */
export function forcedLayout<T>(read: () => T): T {
  if (performance.getEntriesByName('merovale-first-render', 'mark').length > 0) return read();
  const start = performance.now();
  const value = read();
  performance.measure('merovale-forced-layout', { start, end: performance.now() });
  return value;
}
