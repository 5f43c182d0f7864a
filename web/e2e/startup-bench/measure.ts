// One start of a program, measured from outside: its times from process start
// as its page reported them, and its tree's memory once the run is done.
import { spawn } from 'node:child_process';
import { treeMappingPssKb, treeMemory, treeRssKb, type ProcessKind, type TreeMemory } from '../harness/process-memory';
import type { PageReport, Step, ViewSize } from './page-report';

export interface Run {
  firstFrameMs: number;
  /** Every card showing its data (the application only). */
  dataShownMs?: number;
  /** When each card first showed its data, from process start. */
  cards?: Record<string, number>;
  /** The page's steps up to its first frame, from process start. */
  steps: Partial<Record<Step, number>>;
  split?: Record<string, number>;
  memory: TreeMemory;
  /** PSS by process kind and mapping, read at the same moment as `memory`. */
  mappings: Record<ProcessKind, Record<string, number>>;
  peakRssKb: number;
  view?: ViewSize;
}

/**
 * Starts a program and samples its tree's resident memory until `measured`
 * says its run is done; then reads the tree's memory once, ends the program
 * with SIGTERM and returns what `measured` gave.
 */
export async function measure(
  cmd: string,
  args: string[],
  env: NodeJS.ProcessEnv,
  measured: (stdout: string) => PageReport | undefined,
  readAfterMs = 0,
): Promise<Run> {
  const start = Date.now();
  const fromStart = <K extends string>(times: Partial<Record<K, number>>) =>
    Object.fromEntries(Object.entries<number | undefined>(times).map(([k, v]) => [k, v === undefined ? undefined : v - start])) as Partial<
      Record<K, number>
    >;
  const child = spawn(cmd, args, { env, stdio: ['ignore', 'pipe', 'pipe'] });
  let stdout = '';
  let stderr = '';
  child.stdout.on('data', (d: Buffer) => (stdout += d.toString()));
  child.stderr.on('data', (d: Buffer) => (stderr += d.toString()));
  let peak = 0;
  const exited = new Promise<number | null>((resolve) => child.on('exit', (c) => resolve(c)));
  let gone = false;
  void exited.then(() => (gone = true));
  const killer = setTimeout(() => child.kill('SIGKILL'), 120_000);
  try {
    let result: PageReport | undefined;
    while (!(result = measured(stdout))) {
      if (gone) throw new Error(`${cmd} ended before its run was measured\n${stderr}`);
      if (child.pid) peak = Math.max(peak, treeRssKb(child.pid));
      await new Promise((r) => setTimeout(r, 100));
    }
    if (readAfterMs > 0) await new Promise((r) => setTimeout(r, readAfterMs));
    const memory = treeMemory(child.pid!);
    const mappings = treeMappingPssKb(child.pid!);
    peak = Math.max(peak, memory.rssKb);
    if (!result.steps.paint) throw new Error(`${cmd} reported no first frame\n${stderr}`);
    return {
      firstFrameMs: result.steps.paint - start,
      dataShownMs: result.dataShown === undefined ? undefined : result.dataShown - start,
      cards: result.cards && (fromStart(result.cards) as Record<string, number>),
      steps: fromStart(result.steps),
      split: result.split,
      memory,
      mappings,
      peakRssKb: peak,
      view: result.view,
    };
  } finally {
    child.kill('SIGTERM');
    await exited;
    clearTimeout(killer);
  }
}
