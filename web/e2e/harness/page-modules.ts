// Bundles modules of the page's own sources into one script that a test can
// run inside the real application's page, so tests call the very functions
// the page uses (nativeHttpFetch, subscribeAppEvent, ...). They land on
// `window.__pageModules`.
import { fileURLToPath } from 'node:url';
import { build } from 'rolldown';

const webRoot = fileURLToPath(new URL('../..', import.meta.url));

export async function pageModulesScript(modules: string[]): Promise<string> {
  const entry = modules.map((m) => `export * from './src/${m}.ts';`).join('\n');
  const out = await build({
    input: { modules: 'page-modules-entry' },
    cwd: webRoot,
    write: false,
    output: { format: 'iife', name: '__pageModules' },
    plugins: [
      {
        name: 'page-modules-entry',
        resolveId: (id) => (id === 'page-modules-entry' ? id : null),
        load: (id) => (id === 'page-modules-entry' ? entry : null),
      },
    ],
  });
  const code = out.output[0].code;
  return `${code.replace(/^var __pageModules\s*=/m, 'window.__pageModules =')}\nreturn true;`;
}

/** What the bundles of the page's native modules put on the page's window. */
export type PageModules = typeof import('../../src/native/http') &
  typeof import('../../src/native/events') &
  typeof import('../../src/native/credentials') &
  typeof import('../../src/native/bridge') &
  typeof import('../../src/native/files') &
  typeof import('../../src/native/window');

declare global {
  interface Window {
    __pageModules: PageModules;
  }
}
