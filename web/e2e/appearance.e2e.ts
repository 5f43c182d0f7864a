// The page's appearance on a display that does not composite (Xvfb never
// does): the panels are drawn solid whatever opacity is chosen, and nothing
// stored changes.
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import type { AppHandle } from './harness/app';
import { startDashboardWithFeeds, type DashboardApp } from './fixtures/dashboard-app';

let run: DashboardApp | undefined;
let app: AppHandle;

beforeAll(async () => {
  run = await startDashboardWithFeeds();
  app = run.app;
}, 120_000);

afterAll(async () => {
  await run?.stop();
});

const look = () =>
  app.exec(() => ({
    alpha: document.documentElement.style.getPropertyValue('--panel-alpha'),
    background: getComputedStyle(document.querySelector('.app')!).backgroundColor,
    stored: localStorage.getItem('merovale.appearance'),
  }));

describe('without a compositor', () => {
  it('draws the light theme solid at the default opacity and stores nothing', async () => {
    await app.exec(() => {
      localStorage.setItem('merovale.appearance.theme', 'light');
      window.dispatchEvent(new Event('focus'));
    });
    await app.waitFor(() => document.documentElement.getAttribute('data-theme') === 'light');
    expect(await look(), app.output()).toEqual({ alpha: '1', background: 'rgb(250, 250, 250)', stored: null });
  });

  it('keeps the panels solid when another opacity is chosen and stored', async () => {
    await app.exec(() => {
      localStorage.setItem('merovale.appearance', '0.3');
      (window as { e2eOldPage?: boolean }).e2eOldPage = true;
      location.reload();
    });
    // The old page still answers until the reload replaces it.
    await app.waitFor(() => !(window as { e2eOldPage?: boolean }).e2eOldPage && document.querySelector('.app') !== null);
    expect(await look()).toEqual({ alpha: '1', background: 'rgb(250, 250, 250)', stored: '0.3' });
  });
});
