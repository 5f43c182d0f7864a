// The application starts, serves its embedded page under its own scheme with
// the security policy, and opens its main window at the configured size.
import { execFile, spawn } from 'node:child_process';
import { createHash } from 'node:crypto';
import { readFileSync } from 'node:fs';
import { join } from 'node:path';
import { promisify } from 'node:util';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { refitSettled } from './fixtures/window-settled';
import { eventually, repoRoot, startApp, type AppHandle } from './harness/app';

const dist = join(repoRoot, 'web/dist');
const shell = readFileSync(join(dist, 'index.html'), 'utf8');
const scriptPath = /src="(\/assets\/index-[^"]+\.js)"/.exec(shell)?.[1] ?? '';
const run = promisify(execFile);

// The application's top-level X windows (GTK's 1 x 1 leader window left out).
async function appWindows(): Promise<string[]> {
  const { stdout } = await run('xwininfo', ['-root', '-tree']);
  return stdout
    .split('\n')
    .filter((l) => l.includes('"Orvanta UK"') && !/\s1x1\+/.test(l))
    .map((l) => l.trim().split(/\s+/)[0]);
}

const manifest = JSON.parse(readFileSync(join(repoRoot, 'native/manifest/app.json'), 'utf8')) as {
  app: { security: { csp: string } };
};

describe('the application starts', () => {
  let app: AppHandle;
  beforeAll(async () => {
    app = await startApp();
  });
  afterAll(async () => {
    await app?.stop();
  });

  it('shows the page from its own scheme in the window "Orvanta UK"', async () => {
    const page = await app.exec(() => ({
      title: document.title,
      protocol: location.protocol,
      href: location.href,
      rootChildren: document.getElementById('root')?.childElementCount ?? 0,
      label: window.merovaleBridge?.windowLabel ?? null,
    }));
    expect(page.title).toBe('Orvanta UK');
    expect(page.protocol).toBe('merovale:');
    expect(page.href).toBe('merovale://app/index.html');
    expect(page.rootChildren).toBeGreaterThan(0);
    expect(page.label).toBe('main');
  });

  // The window's size is its page's: the first 440 × 700 is checked natively
  // (the page refits the height at once); here the width stays and the height
  // is what the page asked for. Around the page the window adds its frame,
  // the border GTK draws.
  it('keeps the page 440 wide, with no title text and the compiled-in icon', async () => {
    const { view, rect } = await eventually(
      'the window settled around its page',
      async () => {
        const before = await app.windowRect();
        await refitSettled(app);
        const view = await app.exec(() => ({ width: window.innerWidth, height: window.innerHeight }));
        return { before, view, rect: await app.windowRect() };
      },
      ({ before, rect }) => before.width === rect.width && before.height === rect.height,
    );
    expect(view.width).toBe(440);
    expect(view.height).toBeGreaterThanOrEqual(200);
    const frame = rect.width - view.width;
    expect(frame).toBeGreaterThanOrEqual(0);
    expect(rect.height - view.height).toBe(frame);
    const [win] = await appWindows();
    expect(win).toBeDefined();
    const { stdout } = await run('xprop', ['-id', win, '_NET_WM_ICON', '_GTK_APPLICATION_ID']);
    expect(stdout).toContain('Icon (32 x 32)');
    expect(stdout).toContain('"uk.orvanta.Merovale"');
  });

  it('cannot be made smaller than 300 × 200', async () => {
    const before = await app.windowRect();
    const small = await app.setWindowRect({ width: 100, height: 100 });
    expect(small.width).toBeGreaterThanOrEqual(300);
    expect(small.width).toBeLessThan(440);
    expect(small.height).toBeGreaterThanOrEqual(200);
    await app.setWindowRect({ width: before.width, height: before.height });
  });

  it('presents the running window when started a second time', async () => {
    const second = spawn(app.binary, [], { env: app.env, stdio: ['ignore', 'ignore', 'pipe'] });
    let err = '';
    second.stderr?.on('data', (d: Buffer) => (err += d.toString()));
    const code = await new Promise<number | null>((resolve) => {
      const timer = setTimeout(() => {
        second.kill('SIGKILL');
        resolve(null);
      }, 20_000);
      second.on('exit', (c) => {
        clearTimeout(timer);
        resolve(c);
      });
    });
    expect(code, `the second copy kept running or failed: ${err}`).toBe(0);
    expect(await appWindows()).toHaveLength(1);
    expect(await app.exec(() => document.title)).toBe('Orvanta UK');
  });

  it('answers an unknown asset path with the page shell', async () => {
    const replies = await app.execAsync(
      async (paths: string[]) => {
        const out = [];
        for (const p of paths) {
          const res = await fetch(p);
          out.push({ status: res.status, type: res.headers.get('content-type'), text: await res.text() });
        }
        return out;
      },
      ['/no/such/file.js', '/assets/missing.css', '/index.html'],
    );
    for (const r of replies) {
      expect(r.status).toBe(200);
      expect(r.type).toMatch(/^text\/html/);
      expect(r.text).toBe(shell);
    }
  });

  it('serves the page with the policy carrying the hash of the served script', async () => {
    const got = await app.execAsync(async (script: string) => {
      const page = await fetch('/index.html');
      const js = await fetch(script);
      return {
        csp: page.headers.get('content-security-policy'),
        jsType: js.headers.get('content-type'),
        jsCsp: js.headers.get('content-security-policy'),
        js: await js.text(),
      };
    }, scriptPath);
    const built = readFileSync(join(dist, scriptPath));
    const hash = `'sha256-${createHash('sha256').update(built).digest('base64')}'`;
    const expected = manifest.app.security.csp.replace("script-src 'self'", `script-src 'self' ${hash}`);
    expect(got.csp).toBe(expected);
    expect(got.jsCsp).toBeNull();
    expect(got.jsType).toMatch(/javascript/);
    expect(createHash('sha256').update(got.js, 'utf8').digest('base64')).toBe(createHash('sha256').update(built).digest('base64'));
  });

  // Last: the message box it opens stays on screen.
  it('replaces confirm by a promise that is refused, and alert by a call that returns at once', async () => {
    const got = await app.execAsync(async () => {
      const answer = window.confirm('Sure?') as unknown;
      const isPromise = answer instanceof Promise;
      let refusal: string | null = null;
      try {
        await answer;
      } catch (e) {
        refusal = String(e);
      }
      // Nobody answers the message box: returning at all is the point.
      const returned = window.alert('Hello') as unknown;
      return { isPromise, refusal, returned: returned === undefined };
    });
    expect(got.isPromise).toBe(true);
    expect(got.refusal).toBe('Command dialog.confirm not allowed by ACL');
    expect(got.returned).toBe(true);
  });
});
