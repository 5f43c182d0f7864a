// The settings panel at its top, middle and end, and the help, in both themes.
import { mkdirSync } from 'node:fs';
import { join } from 'node:path';
import { describe, it } from 'vitest';
import { activateMenuHelp } from './harness/menu';
import { shotDir, showTheme } from './harness/shots';
import { startDashboardWithFeeds } from './fixtures/dashboard-app';
import { dispatchKey, openSettings, pickInRow } from './fixtures/settings-panel';

describe.skipIf(shotDir === '')('settings screenshots', () => {
  it('the panel and the help in both themes', async () => {
    mkdirSync(shotDir, { recursive: true });
    const run = await startDashboardWithFeeds();
    const { app } = run;
    await app.waitFor(() => document.querySelector('.status-bar .updated') !== null, 30_000);
    const activateHelp = () => activateMenuHelp(app.env);
    const scrollSettings = (to: string | null) =>
      app.exec((selector: string | null) => {
        const settings = document.querySelector<HTMLElement>('.settings')!;
        const target = selector ? document.querySelector<HTMLElement>(selector)! : null;
        settings.scrollTop = target
          ? target.getBoundingClientRect().top - settings.getBoundingClientRect().top + settings.scrollTop - 60
          : 10_000;
      }, to);
    await openSettings(app);
    // The longest provider names and a masked key.
    await pickInRow(app, 'Silver long-term history', 'gold-api-history');
    await pickInRow(app, 'AI extraction — dealers & feed fallback', 'compatible');
    for (const t of ['dark', 'light']) {
      await showTheme(app, t);
      await app.exec(() => {
        document.querySelector('.settings')!.scrollTop = 0;
      });
      await app.screenshot(join(shotDir, `settings-${t}.png`));
      await scrollSettings('.history-stats');
      await app.screenshot(join(shotDir, `settings-middle-${t}.png`));
      await scrollSettings(null);
      await app.screenshot(join(shotDir, `settings-end-${t}.png`));
      await activateHelp();
      await app.waitFor(() => document.querySelector('.help-window') !== null);
      await app.screenshot(join(shotDir, `help-${t}.png`));
      await dispatchKey(app, 'Escape');
    }
    await run.stop();
  });
});
