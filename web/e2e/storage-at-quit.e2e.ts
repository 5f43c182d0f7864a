// What the page stores just before the user quits is there at the next start.
// WebKit writes local storage from its network process on a timer of its own;
// without the host letting it finish, a large write made right before the quit
// was lost in about a third of restarts.

import { mkdtempSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { expect, it } from 'vitest';
import { runWithPageScript } from './fixtures/page-script-run';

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
