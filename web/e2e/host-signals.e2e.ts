// A desktop logout (SIGTERM), Ctrl+C (SIGINT) or a closed terminal (SIGHUP)
// ends the application the way Quit does: what the page stored just before is
// there at the next start.

import { mkdtempSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { expect, it } from 'vitest';
import { runWithPageScript } from './fixtures/page-script-run';

it.each(['SIGTERM', 'SIGINT', 'SIGHUP', 'SIGTERM'] as const)('keeps local storage written right before %s', async (signal) => {
  const home = mkdtempSync(join(tmpdir(), 'merovale-signal-'));
  const stamp = String(Date.now());
  const first = await runWithPageScript(
    home,
    `localStorage.setItem('merovale-e2e-big-v1', 'y'.repeat(2200000));
     localStorage.setItem('merovale-e2e-last-v1', '"${stamp}"');
     return true;`,
    {},
    90_000,
    signal,
  );
  expect(first.result).toBe(true);
  const next = await runWithPageScript<[string | null, number]>(
    home,
    `return [localStorage.getItem('merovale-e2e-last-v1'), (localStorage.getItem('merovale-e2e-big-v1') ?? '').length];`,
  );
  expect(next.result).toEqual([`"${stamp}"`, 2_200_000]);
});
