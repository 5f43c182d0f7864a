// Figures of the holdings backup: the backup text and the CSV of 3,000 items,
// and reading that backup back, in the application's page and in node. The
// baselines, measured in the same run, are plain JSON.stringify (pretty) and
// JSON.parse of the same records. No figure is asserted.

import { mkdtempSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { it } from 'vitest';
import { benchHoldings } from './fixtures/backup-page';
import { pageBundle } from './fixtures/page-bundle';
import { runWithPageScript } from './fixtures/page-script-run';

const items = 3_000;
const rounds = 15;

type Figures = ReturnType<typeof benchHoldings>;

const line = (name: string, ms: number, baseName: string, baseMs: number) =>
  `${name.padEnd(36)} ${ms.toFixed(2).padStart(8)} ms   ${baseName.padEnd(28)} ${baseMs.toFixed(2).padStart(8)} ms   ratio ${(ms / baseMs).toFixed(2)}`;

function report(where: string, f: Figures): void {
  process.stdout.write(
    [
      `\n== holdings backup in ${where}, ${f.items} items (backup ${(f.backupBytes / 1024).toFixed(0)} KiB), median of ${rounds}`,
      line('backup text (buildBackupJson)', f.backupMs, 'JSON.stringify, same records', f.stringifyMs),
      line('holdings CSV (buildHoldingsCsv)', f.csvMs, 'JSON.stringify, same records', f.stringifyMs),
      line('readBackup of that backup', f.readMs, 'JSON.parse, same records', f.parseMs),
      '',
    ].join('\n'),
  );
}

it('in the application (WebKitGTK)', async () => {
  const bundle = await pageBundle('./backup-page.ts');
  const home = mkdtempSync(join(tmpdir(), 'merovale-bench-home-'));
  const run = await runWithPageScript<Figures>(home, `${bundle}\nreturn window.backupUnderTest.benchHoldings(${items}, ${rounds});`);
  report('the application (WebKitGTK)', run.result);
});

it('in node', () => {
  report('node', benchHoldings(items, rounds));
});
