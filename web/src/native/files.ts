// Saving text files: the native save dialog and file write inside the
// application, a browser download outside it.

import { callNativeCommand } from './bridge';
import { isInApp } from './platform';

export interface SaveFileKind {
  name: string;
  ext: string;
  mime: string;
}

export const csvKind: SaveFileKind = { name: 'CSV', ext: 'csv', mime: 'text/csv' };
export const jsonKind: SaveFileKind = { name: 'JSON', ext: 'json', mime: 'application/json' };

export interface SaveDialogOptions {
  defaultPath?: string;
  filters?: { name: string; extensions: string[] }[];
}

/** The chosen path, or null when the user cancels. */
export function showSaveDialog(options: SaveDialogOptions): Promise<string | null> {
  return callNativeCommand<string | null>('dialog.save', { options: Object.freeze({ ...options }) });
}

/** Creates or replaces the file at `path` (one the save dialog returned). */
export async function writeTextFile(path: string, text: string): Promise<void> {
  await callNativeCommand(
    'fs.write_text_file',
    {},
    {
      headers: { path: encodeURIComponent(path) },
      body: new TextEncoder().encode(text),
    },
  );
}

/** Resolves with the path written, "" when cancelled, or the download's name outside the application. */
export async function saveTextFile(defaultName: string, text: string, kind: SaveFileKind): Promise<string> {
  if (!isInApp()) {
    const url = URL.createObjectURL(new Blob([text], { type: kind.mime }));
    const a = document.createElement('a');
    a.href = url;
    a.download = defaultName;
    a.click();
    setTimeout(() => URL.revokeObjectURL(url), 10_000);
    return defaultName;
  }
  const path = await showSaveDialog({ defaultPath: defaultName, filters: [{ name: kind.name, extensions: [kind.ext] }] });
  if (!path) return '';
  await writeTextFile(path, text);
  return path;
}

export function saveCsvFile(defaultName: string, text: string): Promise<string> {
  return saveTextFile(defaultName, text, csvKind);
}

export function saveJsonFile(defaultName: string, text: string): Promise<string> {
  return saveTextFile(defaultName, text, jsonKind);
}
