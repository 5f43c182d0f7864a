// Memory of a process tree as Linux reports it in /proc: the application (or
// any program a bench starts) with its WebKit helpers. Summing resident sizes
// counts the shared libraries once per process; the proportional set size
// (PSS) splits each shared page between the processes that map it and is what
// the desktop pays, and private memory is what no other process shares.
import { readdirSync, readFileSync } from 'node:fs';

export type ProcessKind = 'ui' | 'web' | 'network' | 'other';
export const processKinds: ProcessKind[] = ['ui', 'web', 'network', 'other'];

export interface TreeMemory {
  /** Proportional set size by kind of process, in kB. */
  pssKb: Record<ProcessKind, number>;
  /** Private pages (clean and dirty) by kind of process, in kB. */
  privateKb: Record<ProcessKind, number>;
  /** Resident total of the tree, in kB. */
  rssKb: number;
}

/** The process tree under `root`, each with its kind: the root is the UI process. */
export function processTree(root: number): { pid: number; kind: ProcessKind }[] {
  const children = new Map<number, number[]>();
  for (const name of readdirSync('/proc')) {
    if (!/^\d+$/.test(name)) continue;
    try {
      const stat = readFileSync(`/proc/${name}/stat`, 'utf8');
      const ppid = Number(stat.slice(stat.lastIndexOf(')') + 2).split(' ')[1]);
      const list = children.get(ppid) ?? [];
      list.push(Number(name));
      children.set(ppid, list);
    } catch {
      // gone meanwhile
    }
  }
  const tree: { pid: number; kind: ProcessKind }[] = [];
  const todo = [root];
  while (todo.length) {
    const pid = todo.pop()!;
    let comm: string;
    try {
      comm = readFileSync(`/proc/${pid}/comm`, 'utf8').trim();
    } catch {
      continue;
    }
    const kind: ProcessKind =
      pid === root ? 'ui' : comm.startsWith('WebKitWebProc') ? 'web' : comm.startsWith('WebKitNetwork') ? 'network' : 'other';
    tree.push({ pid, kind });
    todo.push(...(children.get(pid) ?? []));
  }
  return tree;
}

function field(text: string, name: string): number {
  const m = new RegExp(`^${name}:\\s+(\\d+)`, 'm').exec(text);
  return m ? Number(m[1]) : 0;
}

/** The tree's memory from each process's smaps_rollup; a process gone meanwhile counts nothing. */
export function treeMemory(root: number): TreeMemory {
  const pssKb: Record<ProcessKind, number> = { ui: 0, web: 0, network: 0, other: 0 };
  const privateKb: Record<ProcessKind, number> = { ui: 0, web: 0, network: 0, other: 0 };
  let rssKb = 0;
  for (const { pid, kind } of processTree(root)) {
    try {
      const rollup = readFileSync(`/proc/${pid}/smaps_rollup`, 'utf8');
      pssKb[kind] += field(rollup, 'Pss');
      privateKb[kind] += field(rollup, 'Private_Clean') + field(rollup, 'Private_Dirty');
      rssKb += field(rollup, 'Rss');
    } catch {
      // gone meanwhile
    }
  }
  return { pssKb, privateKb, rssKb };
}

/** A mapping's name as /proc/PID/smaps gives it, shortened: a file by its base name, unnamed memory as "anonymous". */
function mappingName(path: string): string {
  const name = path.replace(/ \(deleted\)$/, '');
  if (name === '') return 'anonymous';
  if (name.startsWith('/SYSV')) return 'SysV shared memory';
  return name.startsWith('/') ? name.slice(name.lastIndexOf('/') + 1) : name;
}

/** Proportional set size (kB) by kind of process and mapping name, from each process's smaps. */
export function treeMappingPssKb(root: number): Record<ProcessKind, Record<string, number>> {
  const out: Record<ProcessKind, Record<string, number>> = { ui: {}, web: {}, network: {}, other: {} };
  for (const { pid, kind } of processTree(root)) {
    let text: string;
    try {
      text = readFileSync(`/proc/${pid}/smaps`, 'utf8');
    } catch {
      continue; // gone meanwhile
    }
    const byName = out[kind];
    let current = 'anonymous';
    for (const line of text.split('\n')) {
      // A mapping's header: address range, permissions, offset, device, inode, then its path if it has one.
      const header = /^[0-9a-f]+-[0-9a-f]+ \S+ \S+ \S+ \S+\s*(.*)$/.exec(line);
      if (header) current = mappingName(header[1]);
      else if (line.startsWith('Pss:')) byName[current] = (byName[current] ?? 0) + parseInt(line.slice(4), 10);
    }
  }
  return out;
}

/** Resident memory (kB) of the tree, cheap enough to sample while a run goes on. */
export function treeRssKb(root: number): number {
  let total = 0;
  for (const { pid } of processTree(root)) {
    try {
      total += field(readFileSync(`/proc/${pid}/status`, 'utf8'), 'VmRSS');
    } catch {
      // gone meanwhile
    }
  }
  return total;
}

/** The sum over the tree of a per-kind figure. */
export const treeTotal = (byKind: Record<ProcessKind, number>): number => processKinds.reduce((n, k) => n + byKind[k], 0);
