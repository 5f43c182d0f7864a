// Starts the real application (the test build) under WebKitWebDriver and
// hands back a small handle to drive it: the driver's session, calls into the
// page and waits on it. Each app gets its own home directory and, unless
// asked otherwise, its own D-Bus session bus, so two copies never meet
// through the application id and nothing leaks between tests.
import { mkdtempSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { appEnv, freePort, testBinary, webDriverBinary } from './app-env';
import { explainFailure, Output } from './page-lost';
import { startPrivateBus } from './private-bus';
import { spawnGroup, stopGroup } from './process-group';
import { PageLostError, Session, waitForDriver } from './webdriver';
import type { WindowRect } from './webdriver';

// Tests take these from here, with the app they drive; each lives in the module of its job.
export { appEnv, freePort, repoRoot, testBinary, webDriverBinary } from './app-env';
export { eventually } from './polling';
export { startPrivateBus } from './private-bus';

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
