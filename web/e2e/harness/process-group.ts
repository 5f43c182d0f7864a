// The child processes of a test (the driver, the app and its WebKit helpers,
// a D-Bus daemon), each started in a process group of its own so that one
// signal ends everything under it, and all of them ended when the test
// process exits.
import { spawn, type ChildProcess } from 'node:child_process';

const live = new Set<ChildProcess>();
let exitHookInstalled = false;

function killGroup(child: ChildProcess, signal: NodeJS.Signals): void {
  // The group outlives its leader while the app or its helpers run, so this
  // is sent even when the leader has exited.
  if (child.pid === undefined) return;
  try {
    process.kill(-child.pid, signal);
  } catch {
    // already gone
  }
}

// Started in a process group of its own so that stop() ends everything under
// it (the app, its web and network processes) in one go.
export function spawnGroup(cmd: string, args: string[], env: NodeJS.ProcessEnv, log: { push(text: string): unknown }): ChildProcess {
  if (!exitHookInstalled) {
    exitHookInstalled = true;
    process.on('exit', () => {
      for (const c of live) killGroup(c, 'SIGKILL');
    });
  }
  const child = spawn(cmd, args, { env, detached: true, stdio: ['ignore', 'pipe', 'pipe'] });
  live.add(child);
  child.stdout?.on('data', (d: Buffer) => log.push(d.toString()));
  child.stderr?.on('data', (d: Buffer) => log.push(d.toString()));
  return child;
}

export async function stopGroup(child: ChildProcess, graceMs = 3000): Promise<void> {
  if (child.exitCode !== null || child.signalCode !== null) {
    killGroup(child, 'SIGKILL');
    live.delete(child);
    return;
  }
  const exited = new Promise<void>((r) => child.once('exit', () => r()));
  killGroup(child, 'SIGTERM');
  const timer = new Promise<'late'>((r) => setTimeout(() => r('late'), graceMs));
  if ((await Promise.race([exited, timer])) === 'late') killGroup(child, 'SIGKILL');
  await exited;
  // Children of the group outlive a driver that exits first.
  killGroup(child, 'SIGKILL');
  live.delete(child);
}
