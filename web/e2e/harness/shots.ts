// Where screenshots go: scripts/screenshot.sh names the folder; without it
// the cases that only take pictures are skipped.
import { mkdirSync } from 'node:fs';
import { join } from 'node:path';
import type { AppHandle } from './app';

export const shotDir = process.env.MEROVALE_SCREENSHOT_DIR ?? '';

/** A screenshot of what the page shows now, as `name`.png: the next two frames painted first. */
export async function shoot(app: AppHandle, name: string): Promise<void> {
  mkdirSync(shotDir, { recursive: true });
  await app.framesDrawn();
  await app.screenshot(join(shotDir, `${name}.png`));
}

/** Switches the page to `theme` as a stored choice does, and waits until it shows. */
export async function showTheme(app: AppHandle, theme: string): Promise<void> {
  await app.exec((t: string) => {
    localStorage.setItem('merovale.appearance.theme', t);
    window.dispatchEvent(new Event('focus'));
  }, theme);
  await app.waitFor(`return document.documentElement.getAttribute('data-theme') === ${JSON.stringify(theme)}`);
}
