// What the page stores just before the user quits is there at the next start.
// WebKit writes local storage from its network process on a timer of its own;
// without the host letting it finish, a large write made right before the quit
// was lost in about a third of restarts.

import { mkdtempSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { expect, it } from 'vitest';
import { pageUntil, runWithPageScript } from './fixtures/page-script-run';

it('keeps local storage written right before the quit', async () => {
  const seen: unknown[] = [];
  for (let i = 0; i < 5; i += 1) {
    const home = mkdtempSync(join(tmpdir(), 'merovale-quit-'));
    await runWithPageScript(
      home,
      `localStorage.setItem('merovale-e2e-big-v1', 'x'.repeat(2200000));
       localStorage.setItem('merovale-e2e-last-v1', '"${i}"');
       return true;`,
    );
    const next = await runWithPageScript<[string | null, number]>(
      home,
      `return [localStorage.getItem('merovale-e2e-last-v1'), (localStorage.getItem('merovale-e2e-big-v1') ?? '').length];`,
    );
    seen.push(next.result);
  }
  expect(seen).toEqual([0, 1, 2, 3, 4].map((i) => [`"${i}"`, 2_200_000]));
});

// A dealer typed into a holdings row is stored a moment after the typing
// pauses; a quit inside that moment must not lose it.
it.each(['SIGTERM', 'menu-quit'] as const)('keeps a dealer typed into a row just before %s', async (endWith) => {
  const home = mkdtempSync(join(tmpdir(), 'merovale-typed-'));
  const sovKey = 'merovale-sov-items-v1';
  await runWithPageScript(
    home,
    `localStorage.setItem('${sovKey}', JSON.stringify([{ id: 1, date: '2025-01-01', price: 250, type: 'sov', source: '' }]));
     localStorage.setItem('merovale-pw-hash-v1', 'yhvold');
     return true;`,
  );
  const typed = await runWithPageScript<{ focused: boolean; storedAtOnce: string }>(
    home,
    `${pageUntil}
     const shown = (sel) => until(sel, () => document.querySelector(sel));
     const pin = await shown('input[aria-label="PIN"]');
     Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, 'value').set.call(pin, '1234');
     pin.dispatchEvent(new Event('input', { bubbles: true }));
     document.querySelector('.pin-row .restore-btn').click();
     const field = await shown('.ledger-item .li-source');
     field.focus();
     document.execCommand('insertText', false, 'Baird & Co');
     return { focused: document.activeElement === field, storedAtOnce: JSON.parse(localStorage.getItem('${sovKey}'))[0].source };`,
    {},
    90_000,
    endWith,
  );
  // Nothing was stored yet when the quit came.
  expect(typed.result).toEqual({ focused: true, storedAtOnce: '' });
  const next = await runWithPageScript<string>(home, `return JSON.parse(localStorage.getItem('${sovKey}'))[0].source;`);
  expect(next.result).toBe('Baird & Co');
});
