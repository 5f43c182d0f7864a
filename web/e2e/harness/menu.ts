// Fires the application menu's Help item the way the desktop does: the
// org.gtk.Actions "menu-item" action on the application's session-bus object.
import { execFile } from 'node:child_process';
import { promisify } from 'node:util';

const run = promisify(execFile);

export async function activateMenuHelp(env: NodeJS.ProcessEnv): Promise<void> {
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
      'menu-item',
      "[<'orvanta-help'>]",
      '{}',
    ],
    { env },
  );
}
