// Where the test build is and the environment an app runs with: its own home
// and XDG directories, the British locale and time zone, no accessibility bus,
// and the outside hosts closed unless a fixture plays them.
import { mkdirSync } from 'node:fs';
import { createServer } from 'node:net';
import { join } from 'node:path';
import { fileURLToPath } from 'node:url';
import { fileAnswersPath } from './file-dialogs';
import { withOutsideHostsClosed } from './fixture-server';

export const repoRoot = fileURLToPath(new URL('../../..', import.meta.url));
export const testBinary = join(repoRoot, 'build/test/bin/merovale-app');
export const webDriverBinary = '/usr/bin/WebKitWebDriver';

/** The environment of an app whose home is `home`; the built-in hosts it was not sent to a fixture for are closed. */
export function appEnv(home: string, extra: Record<string, string> = {}): NodeJS.ProcessEnv {
  const dirs = {
    HOME: home,
    XDG_DATA_HOME: join(home, '.local/share'),
    XDG_CACHE_HOME: join(home, '.cache'),
    XDG_CONFIG_HOME: join(home, '.config'),
  };
  for (const d of Object.values(dirs)) mkdirSync(d, { recursive: true });
  return {
    ...process.env,
    LANG: 'en_GB.UTF-8',
    LC_ALL: 'en_GB.UTF-8',
    TZ: 'Europe/London',
    NO_AT_BRIDGE: '1',
    GTK_A11Y: 'none',
    // Read only once a test writes it (harness/file-dialogs.ts).
    MEROVALE_TEST_FILE_ANSWERS: fileAnswersPath(home),
    ...dirs,
    ...extra,
    MEROVALE_TEST_CONNECT_TO: withOutsideHostsClosed(extra.MEROVALE_TEST_CONNECT_TO),
  };
}

/** A loopback port free at the time of asking. */
export async function freePort(): Promise<number> {
  return new Promise((resolve, reject) => {
    const srv = createServer();
    srv.unref();
    srv.on('error', reject);
    srv.listen(0, '127.0.0.1', () => {
      const addr = srv.address();
      const port = typeof addr === 'object' && addr ? addr.port : 0;
      srv.close(() => resolve(port));
    });
  });
}
