// What WebKit's network process has written of a page's local storage to the
// disk of a test home: the value of one key, as the next start will read it.
import { execFile } from 'node:child_process';
import { promisify } from 'node:util';

const run = promisify(execFile);

// Read-only beside the running application; values are UTF-16 text.
const script = `
import glob, sqlite3, sys
home, key = sys.argv[1], sys.argv[2]
for path in glob.glob(home + '/.local/share/merovale-app/webview/storage/*/*/LocalStorage/localstorage.sqlite3'):
    con = sqlite3.connect('file:' + path + '?mode=ro', uri=True)
    try:
        row = con.execute('SELECT value FROM ItemTable WHERE key = ?', (key,)).fetchone()
    except sqlite3.OperationalError:
        row = None
    con.close()
    if row is not None:
        sys.stdout.write('=' + bytes(row[0]).decode('utf-16-le'))
        break
`;

/** The stored value of `key` on disk in `home`, or null while none is written. */
export async function storedOnDisk(home: string, key: string): Promise<string | null> {
  const { stdout } = await run('python3', ['-c', script, home, key]);
  return stdout.startsWith('=') ? stdout.slice(1) : null;
}

/** Waits until `key` holds `value` on disk, polling every 100 ms; throws past the deadline with what was there. */
export async function untilStoredOnDisk(home: string, key: string, value: string, timeoutMs = 30_000): Promise<void> {
  const end = Date.now() + timeoutMs;
  for (;;) {
    const now = await storedOnDisk(home, key).catch((e: unknown) => `(unreadable: ${String(e)})`);
    if (now === value) return;
    if (Date.now() > end)
      throw new Error(`${key} never reached the disk as ${JSON.stringify(value)} in ${timeoutMs} ms; last seen: ${now}`);
    await new Promise((r) => setTimeout(r, 100));
  }
}
