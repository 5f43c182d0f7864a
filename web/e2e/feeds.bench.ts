// Figures of the spot-price record: one append and the save of both archives
// at 100,000 samples each, and reading them at start, in the real host; CSV
// export and import of 200,000 rows in node and in the host's page. Each
// figure comes with a baseline measured in the same run (the same records as
// JSON text), and the ratio between them. No figure is asserted.

import { mkdtempSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { it } from 'vitest';
import { pageBundle } from './fixtures/page-bundle';
import { runWithPageScript } from './fixtures/page-script-run';
import { parseSpotHistoryCsv, spotHistoryCsv } from '../src/domain/spot-csv';

const line = (name: string, ms: number, baseName: string, baseMs: number) =>
  `${name.padEnd(46)} ${ms.toFixed(1).padStart(8)} ms   ${baseName.padEnd(30)} ${baseMs.toFixed(1).padStart(8)} ms   ratio ${(ms / baseMs).toFixed(2)}`;

function report(title: string, lines: string[]): void {
  process.stdout.write(`\n== ${title}\n${lines.join('\n')}\n`);
}

it('spot archives in the real host', async () => {
  const bundle = await pageBundle('./feeds-page.ts');
  const home = mkdtempSync(join(tmpdir(), 'merovale-bench-home-'));
  const wait = `for (let i = 0; i < 300 && !(document.getElementById('root')?.childElementCount > 0); i++) await new Promise((r) => setTimeout(r, 100));`;
  const end = Date.now() - 3_600_000;
  await runWithPageScript(
    home,
    `${bundle}\n${wait}\nconst t = window.feedsUnderTest; await t.fillArchive('gold', 100000, ${end}); await t.fillArchive('silver', 100000, ${end}); return true;`,
  );
  type Save = { gold: number; silver: number; saveMs: number; jsonMs: number };
  const save = (await runWithPageScript<Save>(home, `${bundle}\n${wait}\nreturn await window.feedsUnderTest.benchArchives(15);`)).result;
  type Read = { gold: number; silver: number; readMs: number; parseMs: number };
  const read = (await runWithPageScript<Read>(home, `${bundle}\n${wait}\nreturn await window.feedsUnderTest.benchRead();`)).result;
  type Csv = { rows: number; exportMs: number; importMs: number; jsonWriteMs: number; jsonReadMs: number };
  const csv = (await runWithPageScript<Csv>(home, `${bundle}\n${wait}\nreturn window.feedsUnderTest.benchCsv(100000);`)).result;
  report(`spot archives in the application (WebKitGTK), ${save.gold} + ${save.silver} samples`, [
    line('append one sample, save both (IndexedDB), median', save.saveMs, 'JSON text of both archives', save.jsonMs),
    line(`read both at start (${read.gold} + ${read.silver})`, read.readMs, 'JSON.parse of both archives', read.parseMs),
    line(`CSV export, ${csv.rows} rows`, csv.exportMs, 'JSON.stringify, same rows', csv.jsonWriteMs),
    line(`CSV import, ${csv.rows} rows`, csv.importMs, 'JSON.parse, same rows', csv.jsonReadMs),
  ]);
});

it('CSV of 200,000 rows in node', () => {
  const gold = Array.from({ length: 100_000 }, (_, i) => ({ price: 2000 + (i % 997) / 100, time: 1.7e12 + i * 300_000 }));
  const silver = gold.map((s) => ({ price: s.price / 80, time: s.time + 1 }));
  const median = (f: () => void) => {
    const xs: number[] = [];
    for (let i = 0; i < 5; i += 1) {
      const t0 = performance.now();
      f();
      xs.push(performance.now() - t0);
    }
    return xs.sort((a, b) => a - b)[2];
  };
  const text = spotHistoryCsv(gold, silver) ?? '';
  const json = JSON.stringify({ gold, silver });
  report('CSV in node, 200,000 rows', [
    line(
      'CSV export, median of 5',
      median(() => spotHistoryCsv(gold, silver)),
      'JSON.stringify, same rows',
      median(() => JSON.stringify({ gold, silver })),
    ),
    line(
      'CSV import, median of 5',
      median(() => parseSpotHistoryCsv(text)),
      'JSON.parse, same rows',
      median(() => JSON.parse(json)),
    ),
  ]);
});
