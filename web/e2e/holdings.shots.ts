// The holdings card locked and unlocked, in both themes.
import { mkdirSync } from 'node:fs';
import { join } from 'node:path';
import { describe, it } from 'vitest';
import { startDashboardWithFeeds } from './fixtures/dashboard-app';
import { pageInput } from './fixtures/page-input';
import { windowSettled } from './fixtures/window-settled';
import { shotDir, showTheme } from './harness/shots';

describe.skipIf(shotDir === '')('holdings screenshots', () => {
  it('the card locked and unlocked, in both themes', async () => {
    mkdirSync(shotDir, { recursive: true });
    const run = await startDashboardWithFeeds();
    const { app } = run;
    try {
      const { type, press } = pageInput(() => app);
      // Only the holdings card and the frame, so the card is whole on screen.
      await app.exec(() => document.querySelector<HTMLButtonElement>('button[title^="Arrange panels"]')!.click());
      for (;;) {
        // One click at a time: each must see the layout the one before it made.
        const hid = await app.exec(() => {
          const row = document.querySelector('.pm-row:not(.pm-hidden):not([data-panel="ledgers"])');
          row?.querySelector<HTMLButtonElement>('.pm-toggle')?.click();
          return row?.getAttribute('data-panel') ?? null;
        });
        if (hid === null) break;
        await app.waitFor(`return document.querySelector('.pm-row[data-panel="${hid}"].pm-hidden') !== null`);
      }
      await app.exec(() => document.querySelector<HTMLButtonElement>('button[title^="Arrange panels"]')!.click());
      await app.waitFor(() => document.querySelector('.card-holdings .pin-input') !== null);

      // The page fits the window to its layout, not to a card that grows when
      // it is unlocked, so each shot fits it to the content as the page does.
      const fitToContent = () =>
        app.execAsync(async () => {
          const root = document.querySelector<HTMLElement>('.app')!;
          const before = root.style.minHeight;
          root.style.minHeight = '0';
          const height = Math.ceil(root.scrollHeight) + 2;
          root.style.minHeight = before;
          await window.merovaleBridge!.invoke('window.set_size', { label: 'main', value: { Logical: { width: 440, height } } });
        });
      /** Until the window has taken its new height. */
      const settled = async () => {
        await fitToContent();
        await windowSettled(app);
      };
      const unlockedShots = async () => {
        for (const [tab, price, qty] of [
          ['Gold Sovereigns', '250', '3'],
          ['Gold Other', '1890', '1'],
          ['Silver', '28.5', '6'],
        ]) {
          await app.exec((title: string) => document.querySelector<HTMLButtonElement>(`.ledger-tab[title="${title}"]`)!.click(), tab);
          await type('.card-holdings .add-row .add-num', price);
          await type('.card-holdings .add-row .add-qty', qty);
          await type('.card-holdings .add-row .add-source', `Dealer ${tab.length}`);
          await press('.card-holdings .add-row .add-source', 'Enter');
        }
        await app.exec(() => document.querySelector<HTMLButtonElement>('.ledger-tab[title="Gold Sovereigns"]')!.click());
      };

      await type('.pin-input', '2468');
      await press('.pin-input', 'Enter');
      await app.waitFor(() => document.querySelector('.add-row') !== null);
      await unlockedShots();
      await app.waitFor(
        () =>
          document.querySelectorAll('.ledger-item').length === 3 &&
          document.querySelector('.holding-summary .metric-up, .holding-summary .metric-down') !== null,
      );
      for (const theme of ['dark', 'light']) {
        await showTheme(app, theme);
        await app.exec(() => document.querySelector<HTMLButtonElement>('.ledger-head button[title="Lock"]')?.click());
        await app.waitFor(() => document.querySelector('.pin-input') !== null);
        await settled();
        await app.screenshot(join(shotDir, `holdings-locked-${theme}.png`));
        await type('.pin-input', '2468');
        await press('.pin-input', 'Enter');
        await app.waitFor(() => document.querySelector('.ledger-tabs') !== null);
        await settled();
        await app.screenshot(join(shotDir, `holdings-unlocked-${theme}.png`));
      }
    } finally {
      await run.stop();
    }
  });
});
