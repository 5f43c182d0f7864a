// Whether the display composites, as the page hears it: Xvfb has no
// compositor, so the real application must report false.
import { afterAll, beforeAll, expect, it } from 'vitest';
import { startApp, type AppHandle } from './harness/app';
import { pageModulesScript } from './harness/page-modules';

let app: AppHandle;

beforeAll(async () => {
  app = await startApp();
  await app.exec(await pageModulesScript(['native/window']));
});
afterAll(async () => {
  await app?.stop();
});

it('tells the page at once that the display does not composite', async () => {
  const seen = await app.exec(() => {
    const out: boolean[] = [];
    const stop = window.__pageModules.subscribeCompositing((c) => out.push(c));
    stop();
    return out;
  });
  expect(seen).toEqual([false]);
  // The host's start value cannot be overwritten by the page.
  expect(
    await app.exec(() => {
      try {
        window.__merovaleCompositing = true;
      } catch {
        // strict mode refuses the write
      }
      return window.__merovaleCompositing;
    }),
  ).toBe(false);
});
