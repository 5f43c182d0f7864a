// The Dealers panel with five rows: priced, unpriced, stale, flashing and failed, in both themes.
import { mkdirSync } from 'node:fs';
import { join } from 'node:path';
import { describe, it } from 'vitest';
import type { DealerRow } from '../src/domain/dealer-rows';
import { dealerRow } from '../src/testing/dealer-row';
import { shotDir } from './harness/shots';
import { clickInRow, dealersPanelSuite, onlyGoldAndDealers, pounds, rowsWait } from './fixtures/dealers-panel';
import { windowSettled } from './fixtures/window-settled';

const suite = dealersPanelSuite();
const { url, reloadWith } = suite;

describe.skipIf(shotDir === '')('Dealers panel screenshots', () => {
  it('five rows: priced, unpriced, stale, flashing and failed, in both themes', async () => {
    mkdirSync(shotDir, { recursive: true });
    const app = suite.app();
    const now = Date.now();
    const row = (id: number, label: string, path: string, over: Partial<DealerRow>): DealerRow =>
      dealerRow({ id, label, url: url(path), ...over });
    const rows = [
      row(1, 'Chards Sovereign', '/shown.html', { price: { gbp: 480, at: now - 60_000, method: 'jsonld' } }),
      row(2, 'Atkinsons Britannia', '/hang.html', { type: 'full' }),
      row(3, 'Baird Half Britannia', '/script-written.html', {
        type: 'half',
        price: { gbp: 1010, at: now - 7 * 3_600_000, method: 'web' },
      }),
      row(4, 'Royal Mint Sovereign', '/shown.html', { price: { gbp: 455, at: now - 120_000, method: 'manual' }, alertGbp: 460, fav: true }),
      row(5, 'BullionByPost Sovereign', '/dollars.html', { price: { gbp: 470, at: now - 3_600_000 * 2, method: 'ai' } }),
    ];
    for (const theme of ['dark', 'light']) {
      await reloadWith({
        'merovale-currency-v1': pounds,
        'merovale-display-v1': onlyGoldAndDealers,
        'merovale-dealers-v1': rows,
        'merovale.appearance.theme': theme,
      });
      // The failed row's message comes from a real check of its page.
      await app.exec(clickInRow, 'BullionByPost Sovereign', 'button[title="Check price now"]');
      await app.waitFor(rowsWait(`row('BullionByPost Sovereign')?.message != null`));
      await windowSettled(app);
      await app.screenshot(join(shotDir, `dealers-panel-${theme}.png`));
    }
  }, 150_000);
});
