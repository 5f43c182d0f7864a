// Imported by main.tsx straight after the start mark: starts the worker that
// loads ICU's data off the main thread (intl-warm-worker.ts) and ends it once
// it has, so it holds no memory after the start.
if (typeof Worker !== 'undefined') {
  try {
    const worker = new Worker(new URL('./intl-warm-worker.ts', import.meta.url), { name: 'intl-warm' });
    const end = () => worker.terminate();
    worker.addEventListener('message', end);
    worker.addEventListener('error', end);
  } catch {
    // Without it the first formatter loads the data itself, as it would anyway.
  }
}
