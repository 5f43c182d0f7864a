// Benchmark: what the data folder's guard costs at start with the full store
// of a long-time user (the room check, the folder made private, and the
// copies kept), for an ordinary start and for one whose database is lost.
// The store is written by the application itself; the guard runs in a small
// native program of its own (records_guard_bench). Prints figures; asserts nothing.
import { execFile } from 'node:child_process';
import { mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { promisify } from 'node:util';
import { it } from 'vitest';
import { repoRoot } from './harness/app';
import { writeFullStore } from './fixtures/full-store';

const run = promisify(execFile);

it('times the records guard at start with the full store', async () => {
  const home = mkdtempSync(join(tmpdir(), 'merovale-guard-bench-'));
  try {
    const summary = await writeFullStore(home, {});
    console.log(`full store: ${JSON.stringify(summary)}`);
    const bench = join(repoRoot, 'build/test-tree/tests/records_guard_bench');
    const { stdout } = await run(bench, [join(home, '.local/share/merovale-app'), '9']);
    console.log(stdout.trim());
  } finally {
    rmSync(home, { recursive: true, force: true });
  }
}, 300_000);
