// The test build's file-dialog seam: the save dialog and the page's file
// inputs answered from the test, in order, with paths or with cancel.
import { mkdtempSync, readFileSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { runWithPageScript } from './fixtures/page-script-run';
import { startApp, type AppHandle } from './harness/app';
import { answerFileDialogs, chooseFiles, fileAnswersLeft, fileDialogsSeen } from './harness/file-dialogs';
import { pageModulesScript } from './harness/page-modules';
import { pressKeyUntil } from './harness/x11-keys';

declare global {
  interface Window {
    __picked: string[];
  }
}

const dir = mkdtempSync(join(tmpdir(), 'merovale-dialogs-'));
const restoreAccept = '.json,application/json,text/plain';
writeFileSync(join(dir, 'in.json'), '{"ledger":[]}');

describe('under WebDriver', () => {
  let app: AppHandle;

  beforeAll(async () => {
    app = await startApp();
    await app.exec(await pageModulesScript(['native/files']));
  });
  afterAll(async () => {
    await app?.stop();
  });

  it('answers the save dialog with a path (its extension added) or with cancel', async () => {
    answerFileDialogs(app, [{ save: join(dir, 'export') }, { save: null }]);
    const saved = await app.execAsync(async () => window.__pageModules.saveCsvFile('prices.csv', 'date,price\n'));
    expect(saved).toBe(join(dir, 'export.csv'));
    expect(readFileSync(join(dir, 'export.csv'), 'utf8')).toBe('date,price\n');
    const cancelled = await app.execAsync(async () => window.__pageModules.saveJsonFile('backup.json', '{}'));
    expect(cancelled).toBe('');
    expect(fileAnswersLeft(app)).toEqual([]);
    expect(fileDialogsSeen(app)).toEqual([
      { kind: 'save', defaultPath: 'prices.csv', filters: [{ name: 'CSV', extensions: ['csv'] }], answer: join(dir, 'export') },
      { kind: 'save', defaultPath: 'backup.json', filters: [{ name: 'JSON', extensions: ['json'] }], answer: null },
    ]);
  });

  it('gives a hidden file input the files the test picks', async () => {
    await app.exec((accept: string) => {
      window.__picked = [];
      const input = document.createElement('input');
      input.type = 'file';
      input.id = 'hidden-pick';
      input.accept = accept;
      input.hidden = true;
      input.addEventListener('change', () => {
        const file = input.files?.[0];
        if (file) void file.text().then((t) => window.__picked.push(`${file.name}:${t}`));
      });
      document.body.append(input);
    }, restoreAccept);
    await chooseFiles(app, '#hidden-pick', [join(dir, 'in.json')]);
    await app.waitFor(() => window.__picked.length === 1);
    expect(await app.exec(() => window.__picked)).toEqual(['in.json:{"ledger":[]}']);
  });
});

it('without WebDriver answers the file chooser in order, with the input accept filter', async () => {
  const home = mkdtempSync(join(tmpdir(), 'merovale-dialogs-home-'));
  answerFileDialogs({ home }, [{ open: join(dir, 'in.json') }, { open: null }]);
  // The page waits for two picks; a chooser opens only on a user's gesture, so
  // the test presses Enter (a real key press) on the focused button until then.
  const picks = runWithPageScript<string[]>(
    home,
    `const input = document.createElement('input');
     input.type = 'file';
     input.accept = ${JSON.stringify(restoreAccept)};
     const button = document.createElement('button');
     button.textContent = 'Pick';
     button.onclick = () => input.click();
     document.body.append(input, button);
     const picked = [];
     await new Promise((done) => {
       const next = () => (picked.length === 2 ? done() : button.focus());
       input.addEventListener('change', async () => {
         const f = input.files[0];
         picked.push(f.name + ':' + (await f.text()));
         next();
       });
       input.addEventListener('cancel', () => { picked.push('cancel'); next(); });
       next();
     });
     return picked;`,
  );
  expect((await pressKeyUntil('Orvanta UK', 'Return', picks)).result).toEqual(['in.json:{"ledger":[]}', 'cancel']);
  const opens = fileDialogsSeen({ home }).slice(0, 2);
  expect(opens.map((s) => s.answer)).toEqual([join(dir, 'in.json'), null]);
  for (const s of opens) {
    expect(s).toMatchObject({ kind: 'open', multiple: false });
    expect(s.kind === 'open' ? s.mimeTypes : []).toEqual(expect.arrayContaining(['application/json', 'text/plain']));
  }
});
