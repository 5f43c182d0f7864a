// Every character the page writes has a font on this machine to draw it. The
// web view draws through fontconfig, so a character that no installed font
// covers is one it can only show as the missing-glyph box. The characters are
// the page's own, read from the real application with every panel, the panel
// manager, the settings panel, Mission Creep's forms and the help overlay open.
import { execFile } from 'node:child_process';
import { promisify } from 'node:util';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import type { AppHandle } from './harness/app';
import { activateMenuHelp } from './harness/menu';
import { startLivedIn, type LivedInApp } from './fixtures/lived-in-store';
import { pageInput } from './fixtures/page-input';

const run = promisify(execFile);

let lived: LivedInApp;
let app: AppHandle;

beforeAll(async () => {
  lived = await startLivedIn();
  app = lived.app;
}, 180_000);

afterAll(async () => {
  await lived?.stop();
});

/** Runs in the page: every distinct character of its texts, tooltips, placeholders, labels and generated content. */
function pageCharacters(): string {
  const seen = new Set<string>();
  const add = (text: string | null | undefined) => {
    for (const ch of text ?? '') seen.add(ch);
  };
  const walker = document.createTreeWalker(document.body, NodeFilter.SHOW_TEXT);
  for (let node = walker.nextNode(); node !== null; node = walker.nextNode()) {
    if (!node.parentElement?.closest('script, style')) add(node.textContent);
  }
  for (const el of document.querySelectorAll('*')) {
    for (const name of ['title', 'placeholder', 'aria-label', 'alt']) add(el.getAttribute(name));
    for (const pseudo of ['::before', '::after', '::marker']) {
      const content = getComputedStyle(el, pseudo).content;
      for (const [, quoted] of content.matchAll(/"((?:[^"\\]|\\.)*)"/g)) add(quoted);
    }
  }
  return [...seen].join('');
}

/** Whether some installed font covers the code point, by fontconfig's own answer. */
async function covered(codePoint: number): Promise<boolean> {
  const { stdout } = await run('fc-list', [`:charset=${codePoint.toString(16)}`, 'family']);
  return stdout.trim() !== '';
}

describe('the glyphs the page writes', () => {
  it('are all covered by an installed font', async () => {
    const { click, clickText } = pageInput(() => app);
    const seen = new Set<string>();
    const collect = async () => {
      for (const ch of await app.exec(pageCharacters)) seen.add(ch);
    };
    await collect();
    await click('[title^="Arrange panels"]');
    await click('[title="Data sources"]');
    await app.waitFor(() => document.querySelector('.settings') !== null && document.querySelector('.panel-manager') !== null);
    await collect();
    await clickText('.card-missioncreep .mc-btn', '＋ add');
    await app.waitFor(() => document.querySelector('.mc-add-input') !== null);
    await collect();
    await click('.card-missioncreep .mc-cog');
    await app.waitFor(() => document.querySelector('.mc-config') !== null);
    await collect();
    await activateMenuHelp(app.env);
    await app.waitFor(() => document.querySelector('.help-window') !== null);
    await collect();

    // The walk reached what it was meant to: the add button, the gear, the help overlay's marker.
    expect([...seen]).toEqual(expect.arrayContaining(['＋', '⚙', '▸', '£']));
    const drawn = [...seen].filter((ch) => !/[\s\p{Cc}\p{Cf}\u{FE00}-\u{FE0F}]/u.test(ch));
    const missing: string[] = [];
    for (const ch of drawn) {
      const code = ch.codePointAt(0)!;
      if (!(await covered(code))) missing.push(`${ch} U+${code.toString(16).toUpperCase().padStart(4, '0')}`);
    }
    expect(missing).toEqual([]);
  });
});
