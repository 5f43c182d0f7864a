// Answers the application's file dialogs from a test (the test build's
// MEROVALE_TEST_FILE_ANSWERS seam): the save dialog (`dialog.save`) and, in a
// run without WebDriver, WebKit's chooser for <input type="file">. The app
// takes, in order, the first answer of each dialog's kind and removes it; a
// dialog with no answer left is cancelled. Until `answerFileDialogs` is first
// called for a home, the real dialogs are shown.
//
// Under WebDriver, WebKit's automation answers file inputs itself (cancelled
// unless the driver gave files): there use `chooseFiles`.
import { existsSync, readFileSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import type { Session } from './webdriver';

/** A path (the save dialog adds the filter's extension as the real one does), or null to cancel. */
export type FileDialogAnswer = { save: string | null } | { open: string | string[] | null };

/** What a dialog was asked and how it was answered, in the order the dialogs came. */
export type FileDialogSeen =
  | { kind: 'save'; defaultPath: string | null; filters: { name: string; extensions: string[] }[]; answer: string | null }
  | { kind: 'open'; mimeTypes: string[]; multiple: boolean; answer: string | string[] | null };

/** The answers file of an app whose home is `home` (given to the app by `appEnv`). */
export function fileAnswersPath(home: string): string {
  return join(home, 'file-dialog-answers.json');
}

/** Replaces the answers still waiting with `answers`. */
export function answerFileDialogs(app: { home: string }, answers: FileDialogAnswer[]): void {
  writeFileSync(fileAnswersPath(app.home), JSON.stringify(answers));
}

/** The answers not yet taken. */
export function fileAnswersLeft(app: { home: string }): FileDialogAnswer[] {
  const path = fileAnswersPath(app.home);
  return existsSync(path) ? (JSON.parse(readFileSync(path, 'utf8')) as FileDialogAnswer[]) : [];
}

/** Every dialog answered so far. */
export function fileDialogsSeen(app: { home: string }): FileDialogSeen[] {
  const log = `${fileAnswersPath(app.home)}.log`;
  if (!existsSync(log)) return [];
  return readFileSync(log, 'utf8')
    .split('\n')
    .filter((l) => l.trim() !== '')
    .map((l) => JSON.parse(l) as FileDialogSeen);
}

/**
 * Under WebDriver: gives the file input matching `selector` these files, as a
 * user who picked them (the input's change event fires). The input may be
 * hidden, as the page's are behind their buttons.
 */
export async function chooseFiles(app: { session: Session }, selector: string, paths: string[]): Promise<void> {
  const input = await app.session.findElement(selector);
  await app.session.sendKeys(input, paths.join('\n'));
}
