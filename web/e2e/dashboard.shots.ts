// Screenshots of the real window in both themes, for looking at the frame.
import { execFileSync } from 'node:child_process';
import { mkdirSync } from 'node:fs';
import { join } from 'node:path';
import { afterAll, beforeAll, describe, it } from 'vitest';
import type { AppHandle } from './harness/app';
import { startDashboardWithFeeds, type DashboardApp } from './fixtures/dashboard-app';
import { windowSettled } from './fixtures/window-settled';
import { shotDir, showTheme } from './harness/shots';

describe.skipIf(shotDir === '')('screenshots', () => {
  let app: AppHandle;
  let run: DashboardApp | undefined;

  beforeAll(async () => {
    mkdirSync(shotDir, { recursive: true });
    run = await startDashboardWithFeeds();
    app = run.app;
  });

  afterAll(async () => {
    await run?.stop();
  });

  async function shoot(name: string) {
    await windowSettled(app);
    await app.screenshot(join(shotDir, `${name}.png`));
    // The whole window as X draws it, title bar included (no compositor:
    // what the window leaves transparent shows as black).
    const rect = await app.windowRect();
    try {
      execFileSync('import', [
        '-window',
        'root',
        '-crop',
        `${rect.width}x${rect.height}+${Math.max(0, rect.x)}+${Math.max(0, rect.y)}`,
        join(shotDir, `${name}-window.png`),
      ]);
    } catch {
      // ImageMagick is optional; the page screenshot is the one that matters.
    }
  }

  it('dark and light, with and without the panel manager', async () => {
    await app
      .waitFor(() => document.querySelector('.updated') !== null || document.querySelector('.status-bar') === null, 20_000)
      .catch(() => {});
    for (const theme of ['dark', 'light']) {
      await showTheme(app, theme);
      await shoot(`dashboard-${theme}`);
      const toggleManager = () => document.querySelector<HTMLButtonElement>('[title^="Arrange panels"]')!.click();
      await app.exec(toggleManager);
      await shoot(`panel-manager-${theme}`);
      await app.exec(toggleManager);
    }
  });
});
