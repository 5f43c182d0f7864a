// The start-up bench's printed figures: medians over the interleaved runs,
// the ratios against the bare window, the steps and parts of the first frame,
// memory by process and mapping, and the diagnostic runs' findings.
import { processKinds, treeTotal, type ProcessKind } from '../harness/process-memory';
import { mb, median, ms } from './figures';
import type { Run } from './measure';
import { settleMs, stepNames, type Step } from './page-report';

/** The measured runs, each list in the order run. */
export interface StartupRuns {
  empty: Run[];
  full: Run[];
  bare: Run[];
  /** Bare windows each the size that run's window had when its memory was read. */
  bareAsEmpty: Run[];
  bareAsFull: Run[];
}

/** A store's first layout in the diagnostic runs. */
export interface FirstLayout {
  parts: [string, number][];
  byFonts: { asIs: number; fonts: number; oneFont: number };
}

export function startupReport(
  rounds: number,
  { empty, full, bare, bareAsEmpty, bareAsFull }: StartupRuns,
  layouts: { empty: FirstLayout; full: FirstLayout },
  reads: [string, number][],
): string {
  const sets = { 'empty store': empty, 'full store': full, 'bare window': bare };
  const frame = (runs: Run[]) => median(runs.map((r) => r.firstFrameMs));
  const shown = (runs: Run[]) => median(runs.map((r) => r.dataShownMs ?? NaN));
  const pss = (runs: Run[], k?: ProcessKind) => median(runs.map((r) => (k ? r.memory.pssKb[k] : treeTotal(r.memory.pssKb))));
  const own = (runs: Run[], k?: ProcessKind) => median(runs.map((r) => (k ? r.memory.privateKb[k] : treeTotal(r.memory.privateKb))));
  const rss = (runs: Run[]) => median(runs.map((r) => r.memory.rssKb));
  const peak = (runs: Run[]) => median(runs.map((r) => r.peakRssKb));
  const lines: string[] = [`start-up, median of ${rounds} runs each, interleaved (the machine may be shared: read ratios, not figures):`];
  lines.push('  time to the first frame:');
  for (const [name, runs] of Object.entries(sets))
    lines.push(`    ${name.padEnd(12)} ${ms(frame(runs)).padStart(8)}   (runs: ${runs.map((r) => r.firstFrameMs.toFixed(0)).join(', ')})`);
  lines.push(`    ratio empty / bare   ${(frame(empty) / frame(bare)).toFixed(2)}   (aim: at most 1.25)`);
  lines.push(`    ratio full / bare    ${(frame(full) / frame(bare)).toFixed(2)}   (aim: at most 1.35)`);
  // Each step's own time is the median over the runs of its distance from
  // the step before it that the run has.
  lines.push('  the steps to the first frame, from process start (in brackets: from the step before):');
  lines.push(
    `    ${''.padEnd(28)}${Object.keys(sets)
      .map((n) => n.padStart(16))
      .join('')}`,
  );
  const order = Object.keys(stepNames) as Step[];
  for (const step of order) {
    const cells = Object.values(sets).map((runs) => {
      const at = runs.map((r) => r.steps[step]).filter((t): t is number => t !== undefined);
      if (at.length === 0) return '—'.padStart(16);
      const since = runs.flatMap((r) => {
        const t = r.steps[step];
        const before = order
          .slice(0, order.indexOf(step))
          .map((s) => r.steps[s])
          .filter((x): x is number => x !== undefined)
          .pop();
        return t === undefined || before === undefined ? [] : [t - before];
      });
      const gap = since.length ? ` (+${median(since).toFixed(0)})` : '';
      return `${median(at).toFixed(0)}${gap}`.padStart(16);
    });
    lines.push(`    ${stepNames[step].padEnd(28)}${cells.join('')}`);
  }
  const navToPaint = (runs: Run[]) => median(runs.map((r) => (r.steps.paint ?? NaN) - (r.steps.navigation ?? NaN)));
  lines.push(
    `    ${'navigation to first paint'.padEnd(28)}${Object.values(sets)
      .map((runs) => ms(navToPaint(runs)).padStart(16))
      .join('')}`,
  );
  // The wait from the first render to its paint is WebKit's next frame, which
  // differs widely from run to run, so each run's is printed.
  for (const [name, runs] of [
    ['empty store', empty],
    ['full store', full],
  ] as const)
    lines.push(
      `    first render to first paint, ${name}, each run: ${runs.map((r) => ((r.steps.paint ?? NaN) - (r.steps.render ?? NaN)).toFixed(0)).join(', ')} ms`,
    );
  // What the first render step holds, summed over React's passes before the first frame.
  const splitParts = ['before-dashboard', 'render', 'commit', 'layout-effects', 'forced-layout'];
  lines.push('  the first render, its parts (median of the sums over its passes; the rest is scheduling and effects between):');
  for (const [name, runs] of [
    ['empty store', empty],
    ['full store', full],
  ] as const) {
    const part = (p: string) => median(runs.map((r) => r.split?.[p] ?? 0));
    const whole = median(runs.map((r) => (r.steps.render ?? NaN) - (r.steps.read ?? NaN)));
    lines.push(
      `    ${name.padEnd(12)} ${ms(whole).padStart(7)} in ${part('passes').toFixed(0)} passes: ` +
        splitParts.map((p) => `${p} ${part(p).toFixed(1)}`).join(', ') +
        `, other ${(whole - splitParts.reduce((a, p) => a + part(p), 0)).toFixed(1)}`,
    );
    const panels = [...new Set(runs.flatMap((r) => Object.keys(r.split ?? {}).filter((k) => k.startsWith('panel-'))))];
    if (panels.length)
      lines.push(`      of the render, by panel: ${panels.map((p) => `${p.slice('panel-'.length)} ${part(p).toFixed(1)}`).join(', ')}`);
  }
  for (const [name, { parts, byFonts }] of [
    ['empty store', layouts.empty],
    ['full store', layouts.full],
  ] as const) {
    lines.push(
      `  ${name}: its first layout part by part (diagnostic runs; one-off costs such as a font's first use fall to the first part that needs it):`,
    );
    lines.push(`    ${parts.map(([part, t]) => `${part} ${t.toFixed(1)}`).join(', ')}`);
    lines.push(
      `    its first layout ${ms(byFonts.asIs)} with the ${byFonts.fonts} font descriptions (size, weight, style, figures) of the text in its first frame, ` +
        `${ms(byFonts.oneFont)} with every text in one (diagnostic runs)`,
    );
  }
  lines.push('  time until every card shows its data (first refresh answered):');
  for (const [name, runs] of [
    ['empty store', empty],
    ['full store', full],
  ] as const)
    lines.push(
      `    ${name.padEnd(12)} ${ms(shown(runs)).padStart(8)}   (runs: ${runs.map((r) => (r.dataShownMs ?? NaN).toFixed(0)).join(', ')})`,
    );
  lines.push(`    ratio full / empty   ${(shown(full) / shown(empty)).toFixed(2)}   (aim: at most 1.5)`);
  for (const [name, runs] of [
    ['empty store', empty],
    ['full store', full],
  ] as const) {
    const cardNames = Object.keys(runs[0].cards ?? {});
    lines.push(
      `    ${name} by card: ${cardNames.map((c) => `${c} ${median(runs.map((r) => r.cards?.[c] ?? NaN)).toFixed(0)}`).join(', ')}`,
    );
  }
  const table = (title: string, of: (runs: Run[], k?: ProcessKind) => number, extra?: (runs: Run[]) => string) => {
    lines.push(`  ${title}:`);
    lines.push(
      `    ${''.padEnd(12)}${[...processKinds, 'tree'].map((k) => (k === 'ui' ? 'UI' : k).padStart(9)).join('')}${extra ? '   resident total (peak)' : ''}`,
    );
    for (const [name, runs] of Object.entries(sets))
      lines.push(
        `    ${name.padEnd(12)}${[...processKinds.map((k) => of(runs, k)), of(runs)].map((kb) => mb(kb).padStart(9)).join('')}${extra ? `   ${extra(runs)}` : ''}`,
      );
  };
  table(
    `memory ${settleMs} ms after the run's end point, proportional set size (PSS)`,
    pss,
    (runs) => `${mb(rss(runs))} (${mb(peak(runs))})`,
  );
  lines.push(`    PSS ratio empty / bare   ${(pss(empty) / pss(bare)).toFixed(2)}   (aim: at most 1.15)`);
  lines.push(`    PSS ratio full / bare    ${(pss(full) / pss(bare)).toFixed(2)}   (aim: at most 1.3)`);
  lines.push(`    resident ratio empty / bare ${(rss(empty) / rss(bare)).toFixed(2)}, full / bare ${(rss(full) / rss(bare)).toFixed(2)}`);
  const sizes = (runs: Run[]) => [...new Set(runs.map((r) => (r.view ? `${r.view.width}x${r.view.height}` : '?')))].join(', ');
  lines.push(
    `    views when read: empty store ${sizes(empty)}, full store ${sizes(full)}, bare window ${sizes(bare)}; ` +
      `a bare window of each run's own view holds ${mb(pss(bareAsEmpty))} (${sizes(bareAsEmpty)}) and ${mb(pss(bareAsFull))} (${sizes(bareAsFull)})`,
  );
  lines.push(
    `    PSS ratio against the bare window of the same view: empty ${(pss(empty) / pss(bareAsEmpty)).toFixed(2)}, full ${(pss(full) / pss(bareAsFull)).toFixed(2)}`,
  );
  table('private memory at the same moment (pages no other process shares)', own);
  lines.push(`    private ratio empty / bare ${(own(empty) / own(bare)).toFixed(2)}, full / bare ${(own(full) / own(bare)).toFixed(2)}`);
  lines.push('  what the extra PSS is, by process and mapping (median of each mapping over the runs; the largest differences, in MB):');
  for (const [name, runs, base, baseName] of [
    ['empty store', empty, bare, 'bare window'],
    ['full store', full, empty, 'empty store'],
  ] as const) {
    for (const kind of ['web', 'ui', 'network'] as const) {
      const diff = (pss(runs, kind) - pss(base, kind)) / 1024;
      const names = [...new Set([...runs, ...base].flatMap((r) => Object.keys(r.mappings[kind])))];
      const of = (rs: readonly Run[], n: string) => median(rs.map((r) => r.mappings[kind][n] ?? 0));
      const parts = names
        .map((n) => [n, (of(runs, n) - of(base, n)) / 1024] as const)
        .filter(([, d]) => Math.abs(d) >= 0.3)
        .sort((a, b) => Math.abs(b[1]) - Math.abs(a[1]))
        .slice(0, 8);
      lines.push(
        `    ${`${name} over ${baseName}, ${kind === 'ui' ? 'UI' : kind}`.padEnd(38)} ${diff >= 0 ? '+' : ''}${diff.toFixed(1)}: ` +
          parts.map(([n, d]) => `${n} ${d >= 0 ? '+' : ''}${d.toFixed(1)}`).join(', '),
      );
    }
  }
  lines.push('  the page with the full store, its start-up reads, each on its own (median of 5):');
  for (const [name, t] of reads) lines.push(`    ${name.padEnd(36)} ${`${t.toFixed(1)} ms`.padStart(9)}`);
  return lines.join('\n');
}
