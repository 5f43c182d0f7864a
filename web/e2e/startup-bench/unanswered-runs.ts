// Page-script runs of the application with every outside request held
// unanswered: the first start that leaves a home as an ordinary start does,
// and the diagnostic runs apart from the measured ones.
import { cpSync, mkdtempSync, rmSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { appNetworkEnv, startFixtureServer } from '../harness/fixture-server';
import { pageUntil, runWithPageScript } from '../fixtures/page-script-run';

/**
 * One start that lasts until its first frame is painted, every outside
 * request held unanswered: the home is then as an ordinary start leaves it,
 * with what the page keeps of its start (its first frame's panel count among
 * it) and nothing recorded from a reply.
 */
export async function firstStart(home: string): Promise<void> {
  await runUnanswered(
    home,
    `${pageUntil} await until('the first frame', () => performance.getEntriesByType('paint').length > 0); return true;`,
  );
}

/**
 * A diagnostic run: `runUnanswered` in a fresh copy of `pristineHome`, made
 * under `work`, with `prelude` (when given) run as the page's document starts.
 */
export async function runUnansweredCopy<T>(work: string, pristineHome: string, body: string, prelude?: string): Promise<T> {
  const dir = mkdtempSync(join(work, 'diagnostic-'));
  try {
    const home = join(dir, 'home');
    cpSync(pristineHome, home, { recursive: true });
    if (prelude === undefined) return await runUnanswered<T>(home, body);
    const file = join(dir, 'prelude.js');
    writeFileSync(file, prelude);
    return await runUnanswered<T>(home, body, { MEROVALE_TEST_PAGE_PRELUDE: file });
  } finally {
    rmSync(dir, { recursive: true, force: true, maxRetries: 10, retryDelay: 200 });
  }
}

/** A page-script run of the application in `home` with every outside request held unanswered. */
export async function runUnanswered<T>(home: string, body: string, env: Record<string, string> = {}): Promise<T> {
  const silent = await startFixtureServer([{ path: /./, reply: { never: true } }]);
  try {
    return (await runWithPageScript<T>(home, body, { ...appNetworkEnv(silent), ...env })).result;
  } finally {
    await silent.close();
  }
}
