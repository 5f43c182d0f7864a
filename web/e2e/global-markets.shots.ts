// The Global Markets panel at 5Y and All, linear and log, in both themes.
import { describe, it } from 'vitest';
import { shoot, shotDir, showTheme } from './harness/shots';
import { globalMarketsSuite, marketsFixture } from './fixtures/markets';
import { pageInput } from './fixtures/page-input';
import { windowFitsPage } from './fixtures/window-settled';

const { startWith } = globalMarketsSuite(marketsFixture());

describe.skipIf(shotDir === '')('Global Markets screenshots', () => {
  it('5Y and All, linear and log, in both themes', async () => {
    const app = await startWith({ 'merovale-gm-hidden-v1': '["usd"]' });
    await app.waitFor(() => document.querySelectorAll('.card-globalmarkets polyline').length === 10, 30_000);
    for (const theme of ['dark', 'light']) {
      await showTheme(app, theme);
      for (const [range, scale] of [
        ['5Y', 'lin'],
        ['5Y', 'log'],
        ['All', 'lin'],
        ['All', 'log'],
      ] as const) {
        await pageInput(() => app).clickText('.range-btn', range);
        await pageInput(() => app).clickText('.gm-scale-btn', scale);
        await app.waitFor(
          `return document.querySelector('.range-btn.active')?.textContent === ${JSON.stringify(range)} && document.querySelector('.gm-scale-btn.active')?.textContent === ${JSON.stringify(scale)}`,
        );
        await windowFitsPage(app);
        await shoot(app, `global-markets-${range.toLowerCase()}-${scale}-${theme}`);
      }
    }
  });
});
