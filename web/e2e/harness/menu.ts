// Fires the application menu's items the way the desktop does: the
// org.gtk.Actions actions on the application's session-bus object.
import { execFile } from 'node:child_process';
import { promisify } from 'node:util';
import type { AppHandle } from './app';
import { pageModulesScript } from './page-modules';

declare global {
  interface Window {
    __helpSeen: number;
  }
}

const run = promisify(execFile);

async function activate(env: NodeJS.ProcessEnv, action: string, parameters: string): Promise<void> {
  await run(
    'gdbus',
    [
      'call',
      '--session',
      '--dest',
      'uk.orvanta.Merovale',
      '--object-path',
      '/uk/orvanta/Merovale',
      '--method',
      'org.gtk.Actions.Activate',
      action,
      parameters,
      '{}',
    ],
    { env },
  );
}

export async function activateMenuHelp(env: NodeJS.ProcessEnv): Promise<void> {
  await activate(env, 'menu-item', "[<'orvanta-help'>]");
}

/** The menu's Quit item. */
export async function activateMenuQuit(env: NodeJS.ProcessEnv): Promise<void> {
  await activate(env, 'quit', '[]');
}

/**
 * Counts in the page's `window.__helpSeen` the Help events that reach it. The
 * count's listener comes after the page's own, so each counted event has also
 * reached the page's handler.
 */
export async function countHelpEvents(app: AppHandle): Promise<void> {
  await app.exec(await pageModulesScript(['native/events']));
  await app.execAsync(async () => {
    window.__helpSeen = 0;
    await window.__pageModules.subscribeAppEvent('merovale://menu-help', (e) => {
      if (e.payload === null) window.__helpSeen++;
    });
  });
}
