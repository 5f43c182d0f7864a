// The Mission Creep panel with five trackers in both themes, and its forms.
import { describe, it } from 'vitest';
import { shoot, shotDir, showTheme } from './harness/shots';
import { financeFixture } from './fixtures/finance';
import { addSymbol, clickText, missionCreepSuite, tracker } from './fixtures/mission-creep';
import { windowFitsPage } from './fixtures/window-settled';

const finance = financeFixture();
const { startWith } = missionCreepSuite(finance);

describe.skipIf(shotDir === '')('Mission Creep screenshots', () => {
  it('five trackers in both themes', async () => {
    const app = await startWith({
      'merovale-mc-trackers-v1': [
        tracker('AAPL', 'Apple Inc.', 'USD'),
        tracker('VWRP.L', 'Vanguard FTSE All-World UCITS ETF USD Accumulation', 'GBp', '5y'),
        tracker('^FTSE', 'FTSE 100', 'GBP', '6m'),
        tracker('NOVN.SW', 'Novartis AG', 'CHF', 'all'),
        tracker('NEM', 'Newmont Corporation', 'USD'),
      ],
    });
    finance.set('NEM', { status: 503 });
    await app.waitFor(
      () =>
        document.querySelectorAll('.mc-item-price').length === 4 &&
        document.querySelector('.mc-pending')?.textContent?.startsWith('feed down'),
    );
    for (const theme of ['dark', 'light']) {
      await showTheme(app, theme);
      await windowFitsPage(app);
      await shoot(app, `mission-creep-${theme}`);
    }
    // The forms, in the light theme that is on now.
    await clickText(app, '.mc-btn', '＋ add');
    await addSymbol(app, 'gold mining');
    await app.waitFor(() => document.querySelector('.mc-suggestion') !== null);
    await shoot(app, 'mission-creep-suggestions-light');
    await clickText(app, '.mc-btn', '⚙');
    await app.exec(() => {
      const select = document.querySelector<HTMLSelectElement>('.mc-config select')!;
      Object.getOwnPropertyDescriptor(HTMLSelectElement.prototype, 'value')!.set!.call(select, 'custom');
      select.dispatchEvent(new Event('change', { bubbles: true }));
    });
    await app.waitFor(() => document.querySelectorAll('.mc-pending').length === 5);
    await shoot(app, 'mission-creep-source-light');
  });
});
