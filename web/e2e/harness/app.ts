// Starts the real application (the test build) under WebKitWebDriver and
// hands back a small handle to drive it. Each app gets its own home directory
// and, unless asked otherwise, its own D-Bus session bus, so two copies never
// meet through the application id and nothing leaks between tests.
import { spawn, type ChildProcess } from 'node:child_process';
import { mkdirSync, mkdtempSync, writeFileSync } from 'node:fs';
import { createServer } from 'node:net';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { fileURLToPath } from 'node:url';
import { fileAnswersPath } from './file-dialogs';
import { withOutsideHostsClosed } from './fixture-server';
import { PageLostError, Session, waitForDriver, WebDriverError, type WindowRect } from './webdriver';

export const repoRoot = fileURLToPath(new URL('../../..', import.meta.url));
export const testBinary = join(repoRoot, 'build/test/bin/merovale-app');
export const webDriverBinary = '/usr/bin/WebKitWebDriver';

export interface AppOptions {
  /** Used as HOME and for the XDG directories; pass the same one again to keep storage. Default: a fresh temp dir. */
  home?: string;
  /** Extra environment, e.g. MEROVALE_TEST_CONNECT_TO and MEROVALE_TEST_CA_FILE. */
  env?: Record<string, string>;
  /** "private" (default): a D-Bus session bus of its own. "shared": the outer one (with the test keyring). */
  dbus?: 'private' | 'shared';
  /** Wait for `#root` to have content before returning (default true). */
  waitForRoot?: boolean;
  binary?: string;
}

/** A function run in the page, or a function body using `arguments`. */
export type PageScript<A extends unknown[], R> = ((...args: A) => R) | string;

export class PageError extends Error {
  constructor(message: string) {
    super(message);
    this.name = 'PageError';
  }
}

export interface AppHandle {
  readonly session: Session;
  readonly home: string;
  /** The environment the app runs with (to start a second copy on the same bus). */
  readonly env: NodeJS.ProcessEnv;
  readonly binary: string;
  /** Runs a function in the page and returns its (JSON-able) result. */
  exec<A extends unknown[], R>(fn: PageScript<A, R>, ...args: A): Promise<R>;
  /** Runs an async function in the page and waits for it; a rejection becomes a PageError with its message. */
  execAsync<A extends unknown[], R>(fn: ((...args: A) => Promise<R> | R) | string, ...args: A): Promise<R>;
  /** Polls a page function until it returns a truthy value; returns that value. */
  waitFor<R>(fn: (() => R) | string, timeoutMs?: number): Promise<R>;
  /** Waits until the page has drawn two more frames, so what it laid out last is in the window. */
  framesDrawn(): Promise<void>;
  screenshot(path?: string): Promise<Buffer>;
  windowRect(): Promise<WindowRect>;
  setWindowRect(rect: Partial<WindowRect>): Promise<WindowRect>;
  /** What the driver and the app wrote to stdout/stderr so far. */
  output(): string;
  /** The process group of the driver, the app and the app's WebKit processes. */
  readonly processGroup: number;
  stop(): Promise<void>;
}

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

/**
 * Reads `read` until `done` holds for what it returned, and hands that back;
 * past the deadline it throws, naming `what` and what was seen last.
 */
export async function eventually<R>(
  what: string,
  read: () => R | Promise<R>,
  done: (value: R) => boolean = Boolean,
  timeoutMs = 15_000,
): Promise<R> {
  const end = Date.now() + timeoutMs;
  for (;;) {
    const value = await read();
    if (done(value)) return value;
    if (Date.now() > end) throw new Error(`timed out waiting for ${what}; last seen: ${JSON.stringify(value)}`);
    await new Promise((r) => setTimeout(r, 100));
  }
}

/** What the children wrote, in order; a test can wait for a line to appear. */
class Output {
  private readonly parts: string[] = [];
  private readonly changed = new Set<() => void>();

  push(text: string): void {
    this.parts.push(text);
    for (const notify of this.changed) notify();
  }

  text(): string {
    return this.parts.join('');
  }

  /** The first match of `pattern` in what was written, waiting up to `timeoutMs` for one. */
  async match(pattern: RegExp, timeoutMs: number): Promise<string | undefined> {
    const found = () => this.text().match(pattern)?.[0];
    if (found()) return found();
    return new Promise((resolve) => {
      const done = (value: string | undefined) => {
        clearTimeout(timer);
        this.changed.delete(check);
        resolve(value);
      };
      const check = () => {
        const value = found();
        if (value) done(value);
      };
      const timer = setTimeout(() => done(undefined), timeoutMs);
      this.changed.add(check);
    });
  }
}

// The host's line when a window's page loses its web process.
const pageLostLine = /window "[^"\n]*": the page's web process was lost[^\n]*/;

/**
 * WebKit ends the WebDriver session when the page's web process goes: the
 * command in flight fails with an unreadable result, later ones with
 * "invalid session id". Such a failure is reported as what the host said
 * happened to the page, when it said so.
 */
async function explainFailure(e: WebDriverError, output: Output): Promise<Error> {
  const mayBeLost = e.code === 'invalid session id' || e.message.includes('Could not parse script result');
  // The host's stderr and the driver's answer travel apart: the line may come a moment later.
  const said = await output.match(pageLostLine, mayBeLost ? 10_000 : 0);
  if (!said) return e;
  const what = said.endsWith('the page reloads')
    ? "the page's web process was lost and the page reloaded"
    : "the page's web process was lost twice in a row and the page was not reloaded";
  return new PageLostError(`${what}, which ends the WebDriver session (the app said: ${said}; the driver: ${e.message})`, {
    cause: e,
  });
}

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
function spawnGroup(cmd: string, args: string[], env: NodeJS.ProcessEnv, log: { push(text: string): unknown }): ChildProcess {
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

async function stopGroup(child: ChildProcess, graceMs = 3000): Promise<void> {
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

// No service activation: on a fresh bus GTK's settings lookup would start the
// desktop portal, which then waits half a minute for a keyring it cannot get.
const busConfig = `<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>session</type>
  <listen>unix:tmpdir=/tmp</listen>
  <auth>EXTERNAL</auth>
  <policy context="default">
    <allow send_destination="*" eavesdrop="true"/>
    <allow eavesdrop="true"/>
    <allow own="*"/>
  </policy>
</busconfig>
`;

/** A private D-Bus session bus; resolves with its address. */
export async function startPrivateBus(log: { push(text: string): unknown }): Promise<{ address: string; stop(): Promise<void> }> {
  const dir = mkdtempSync(join(tmpdir(), 'merovale-bus-'));
  const config = join(dir, 'session.conf');
  writeFileSync(config, busConfig);
  const child = spawnGroup('dbus-daemon', [`--config-file=${config}`, '--nofork', '--nopidfile', '--print-address=1'], process.env, []);
  const address = await new Promise<string>((resolve, reject) => {
    let buf = '';
    const timer = setTimeout(() => reject(new Error('dbus-daemon gave no address')), 10_000);
    child.stdout?.on('data', (d: Buffer) => {
      buf += d.toString();
      const nl = buf.indexOf('\n');
      if (nl >= 0) {
        clearTimeout(timer);
        resolve(buf.slice(0, nl).trim());
      }
    });
    child.stderr?.on('data', (d: Buffer) => log.push(d.toString()));
    child.on('exit', (code) => reject(new Error(`dbus-daemon exited (${code})`)));
  });
  return { address, stop: () => stopGroup(child, 1000) };
}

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

function scriptOf(fn: unknown): string {
  return typeof fn === 'function' ? `return (${fn.toString()}).apply(null, arguments);` : String(fn);
}

export async function startApp(options: AppOptions = {}): Promise<AppHandle> {
  if (!process.env.DISPLAY) throw new Error('No DISPLAY: run the end-to-end tests under scripts/with-test-env.sh');
  const binary = options.binary ?? testBinary;
  const home = options.home ?? mkdtempSync(join(tmpdir(), 'merovale-e2e-home-'));
  const log = new Output();
  const bus = options.dbus === 'shared' ? undefined : await startPrivateBus(log);
  const env = appEnv(home, { ...(bus ? { DBUS_SESSION_BUS_ADDRESS: bus.address } : {}), ...options.env });

  const port = await freePort();
  const driver = spawnGroup(webDriverBinary, [`--port=${port}`], env, log);
  const base = `http://127.0.0.1:${port}`;
  const cleanup = async () => {
    await stopGroup(driver);
    await bus?.stop();
  };

  let session: Session;
  try {
    await waitForDriver(base);
    // The driver does not add "--automation" itself; the test build looks for it.
    session = await Session.create(base, {
      'webkitgtk:browserOptions': { binary, args: ['--automation'] },
    });
  } catch (e) {
    await cleanup();
    throw new Error(`the app did not start under WebDriver: ${String(e)}\n${log.text()}`, { cause: e });
  }

  session.explain = (e) => explainFailure(e, log);

  const exec = async <A extends unknown[], R>(fn: PageScript<A, R>, ...args: A) => session.execute<R>(scriptOf(fn), args);

  const execAsync = async <A extends unknown[], R>(fn: ((...args: A) => Promise<R> | R) | string, ...args: A) => {
    const body =
      typeof fn === 'function'
        ? `(${fn.toString()}).apply(null, Array.prototype.slice.call(arguments, 0, -1))`
        : `(async function(){ ${fn} }).apply(null, Array.prototype.slice.call(arguments, 0, -1))`;
    const script = `const done = arguments[arguments.length - 1];
      Promise.resolve().then(() => ${body}).then(
        (v) => done({ ok: true, value: v === undefined ? null : v }),
        (e) => done({ ok: false, error: typeof e === 'string' ? e : (e && e.message) || String(e) }));`;
    const out = await session.executeAsync<{ ok: boolean; value?: R; error?: string }>(script, args);
    if (!out.ok) throw new PageError(out.error ?? 'rejected');
    return out.value as R;
  };

  // What a failed wait saw: the address, the start of the page's text, and the
  // length of what each text field holds (its text is not in innerText), so a
  // typed value that was lost shows as such.
  const pageGlimpse = () =>
    session.execute<string>(
      `const fields = [...document.querySelectorAll('input:not([type=file]), textarea')]
         .map((f) => (f.className || f.tagName.toLowerCase()) + '=' + f.value.length + (f === document.activeElement ? '*' : ''));
       return location.href + ' | ' + (document.body ? document.body.innerText : '').replace(/\\s+/g, ' ').slice(0, 1500) +
         ' | fields: ' + (fields.join(' ') || 'none');`,
    );

  const waitFor = async <R>(fn: (() => R) | string, timeoutMs = 15_000): Promise<R> => {
    const end = Date.now() + timeoutMs;
    let last: unknown;
    for (;;) {
      try {
        const v = await session.execute<R>(scriptOf(fn));
        if (v) return v;
      } catch (e) {
        // Nothing comes back to a session that ended with its page.
        if (e instanceof PageLostError) throw e;
        last = e;
      }
      if (Date.now() > end) {
        const seen = await pageGlimpse().catch((e: unknown) => `(page did not answer: ${String(e)})`);
        throw new Error(`timed out waiting for ${String(fn).slice(0, 120)}${last ? `: ${String(last)}` : ''}\npage: ${seen}`);
      }
      await new Promise((r) => setTimeout(r, 100));
    }
  };

  let stopped = false;
  const handle: AppHandle = {
    session,
    home,
    env,
    binary,
    exec,
    execAsync,
    waitFor,
    framesDrawn: async () => {
      await execAsync(() => new Promise((done) => requestAnimationFrame(() => requestAnimationFrame(() => done(true)))));
    },
    screenshot: (path?: string) => session.screenshot(path),
    windowRect: () => session.windowRect(),
    setWindowRect: (rect) => session.setWindowRect(rect),
    output: () => log.text(),
    processGroup: driver.pid ?? 0,
    stop: async () => {
      if (stopped) return;
      stopped = true;
      await cleanup();
    },
  };

  if (options.waitForRoot !== false) {
    try {
      await waitFor(() => {
        const root = document.getElementById('root');
        return root !== null && root.childElementCount > 0;
      }, 30_000);
    } catch (e) {
      await handle.stop();
      throw new Error(`the page did not render: ${String(e)}\n${log.text()}`, { cause: e });
    }
  }
  return handle;
}
