// The application starts, serves its embedded page under its own scheme with
// the security policy, and opens its main window at the configured size.
import { createHash } from 'node:crypto';
import { readFileSync } from 'node:fs';
import { join } from 'node:path';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { repoRoot, startApp, type AppHandle } from './harness/app';

const dist = join(repoRoot, 'web/dist');
const shell = readFileSync(join(dist, 'index.html'), 'utf8');
const scriptPath = /src="(\/assets\/index-[^"]+\.js)"/.exec(shell)?.[1] ?? '';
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

  it('opens the window at 440 × 700', async () => {
    const rect = await app.windowRect();
    expect([rect.width, rect.height]).toEqual([440, 700]);
  });

  it('answers an unknown asset path with the page shell', async () => {
    const replies = await app.execAsync(async (paths: string[]) => {
      const out = [];
      for (const p of paths) {
        const res = await fetch(p);
        out.push({ status: res.status, type: res.headers.get('content-type'), text: await res.text() });
      }
      return out;
    }, ['/no/such/file.js', '/assets/missing.css', '/index.html']);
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
    expect(createHash('sha256').update(got.js, 'utf8').digest('base64')).toBe(
      createHash('sha256').update(built).digest('base64'),
    );
  });
});
