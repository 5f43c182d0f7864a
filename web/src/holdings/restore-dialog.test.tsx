// @vitest-environment jsdom
import { act, createEvent, fireEvent, render, screen, waitFor } from '@testing-library/react';
import { describe, expect, it, onTestFinished, vi } from 'vitest';
import { backupTooLargeMessage, maxBackupBytes, readBackup } from './backup';
import { maxShownChars, pasteTooLargeMessage, RestoreDialog } from './restore-dialog';

const backup = JSON.stringify({
  'quenderwick-items-v1': [{ id: 1, date: '2024-01-01', price: 400, type: 'sov', source: '' }],
  'quenderwick-pw-hash-v1': 'abc',
});

function setup() {
  const onApply = vi.fn();
  const onClose = vi.fn();
  const view = render(<RestoreDialog onApply={onApply} onClose={onClose} />);
  const textArea = screen.getByPlaceholderText('…or paste the backup JSON here') as HTMLTextAreaElement;
  const fileInput = view.container.querySelector('input[type="file"]') as HTMLInputElement;
  const type = (text: string) => fireEvent.change(textArea, { target: { value: text } });
  const choose = (file: File) => fireEvent.change(fileInput, { target: { files: [file] } });
  const q = (selector: string) => view.container.querySelector(selector)?.textContent ?? null;
  return { onApply, onClose, textArea, fileInput, type, choose, q };
}

describe('RestoreDialog', () => {
  it('shows what a pasted backup holds and applies it by replace or merge', () => {
    const d = setup();
    expect(d.q('.import-summary')).toBeNull();
    d.type(backup);
    expect(d.q('.import-summary')).toBe('Found: 1 sovereign · 0 gold other · 0 silver · PIN yes');
    expect(d.q('.pin-error')).toBeNull();
    fireEvent.click(screen.getByText('Merge'));
    fireEvent.click(screen.getByText('Replace'));
    expect(d.onApply.mock.calls.map(([contents, mode]) => [contents.sov.length, contents.pwHash, mode])).toEqual([
      [1, 'abc', 'merge'],
      [1, 'abc', 'replace'],
    ]);
    expect(d.q('.settings-note')).toBe(
      "Replace swaps all three ledgers for the backup's (and adopts its PIN, if it has one). Merge appends the backup's items and keeps your current PIN.",
    );
    fireEvent.click(screen.getByTitle('Close'));
    expect(d.onClose).toHaveBeenCalledTimes(1);
  });

  it('replaces the result by the error of bad text and clears both for blank text', () => {
    const d = setup();
    d.type(backup);
    d.type('{');
    expect([d.q('.pin-error'), d.q('.import-summary'), screen.queryByText('Replace')]).toEqual(['Not valid JSON', null, null]);
    d.type('  \n ');
    expect([d.q('.pin-error'), d.q('.import-summary')]).toEqual([null, null]);
  });

  it('filters the file chooser to JSON and text and fills the text from a chosen file', async () => {
    const d = setup();
    expect(d.fileInput.accept).toBe('.json,application/json,text/plain');
    d.choose(new File([`\ufeff${backup}`], 'metal-holding-backup.json', { type: 'application/json' }));
    await waitFor(() => expect(d.q('.import-summary')).toBe('Found: 1 sovereign · 0 gold other · 0 silver · PIN yes'));
    // The file's text is taken without being drawn in the box.
    expect(d.textArea.value).toBe('');
    expect(d.q('.import-held')).toBe('From metal-holding-backup.json (1 KB), not shown here');
    fireEvent.click(screen.getByText('Replace'));
    expect(d.onApply.mock.calls[0][0]).toMatchObject({ sov: [{ id: 1 }], pwHash: 'abc' });
    // Typing in the box afterwards takes the typed text instead.
    d.type('{');
    expect([d.q('.import-held'), d.q('.pin-error'), d.q('.import-summary')]).toEqual([null, 'Not valid JSON', null]);
  });

  /** A backup of `count` sovereigns on one line, as a long paste brings it. */
  const longBackup = (count: number) =>
    JSON.stringify({
      'quenderwick-items-v1': Array.from({ length: count }, (_, i) => ({
        id: i + 1,
        date: '2024-01-01',
        price: 400,
        type: 'sov',
        source: '',
      })),
    });
  const paste = (box: HTMLTextAreaElement, text: string) => {
    const event = createEvent.paste(box, { clipboardData: { getData: (type: string) => (type === 'text/plain' ? text : '') } });
    fireEvent(box, event);
    return event.defaultPrevented;
  };

  it('takes a paste too long to draw without drawing it, keeps a short one in the box, and refuses one over 10 MB', () => {
    const d = setup();
    expect(paste(d.textArea, backup)).toBe(false);

    const long = longBackup(2000);
    expect(long.length).toBeGreaterThan(maxShownChars);
    d.type('');
    expect(paste(d.textArea, long)).toBe(true);
    expect(d.textArea.value).toBe('');
    expect(d.q('.import-held')).toMatch(/^Pasted text of \d+ KB, not shown here$/);
    expect(d.q('.import-summary')).toBe('Found: 2000 sovereigns · 0 gold other · 0 silver · PIN no');
    fireEvent.click(screen.getByText('Merge'));
    expect(d.onApply.mock.calls.map(([contents, mode]) => [contents.sov.length, mode])).toEqual([[2000, 'merge']]);

    // Pasted into the middle of short text, the whole is what counts.
    d.type('{}');
    d.textArea.setSelectionRange(1, 1);
    expect(paste(d.textArea, '"x": "' + 'y'.repeat(maxShownChars) + '"')).toBe(true);
    expect(d.q('.pin-error')).toBe('No widget data found in this file');

    const huge = ' '.repeat(maxBackupBytes) + '{}';
    expect(paste(d.textArea, huge)).toBe(true);
    expect(d.q('.pin-error')).toBe(pasteTooLargeMessage);
    expect(d.q('.import-held')).toMatch(/^Pasted text of/);
  });

  // What the browser does to the box by itself: the value changes beneath React and the script.
  const nativeValue = Object.getOwnPropertyDescriptor(HTMLTextAreaElement.prototype, 'value')!;
  const insertNatively = (box: HTMLTextAreaElement, text: string, inputType: string) => {
    nativeValue.set!.call(box, text);
    box.dispatchEvent(new InputEvent('input', { bubbles: true, inputType }));
  };
  const announce = (box: HTMLTextAreaElement, inputType: string, data: string | null, transfer?: string) => {
    const event = new InputEvent('beforeinput', { bubbles: true, cancelable: true, inputType, data });
    if (transfer !== undefined) Object.defineProperty(event, 'dataTransfer', { value: { getData: () => transfer } });
    act(() => void box.dispatchEvent(event));
    return event.defaultPrevented;
  };
  const setByScript = (box: HTMLTextAreaElement, text: string) => act(() => void (box.value = text));

  it.each([
    ['a drop', 'insertFromDrop', 'Text'],
    ['a replacement', 'insertReplacementText', 'Text'],
    ['a paste the page cannot read from the clipboard', 'insertFromPaste', 'Pasted text'],
  ])('holds %s too long to draw that announces its text, without letting it in', (_road, inputType, noun) => {
    const d = setup();
    const long = longBackup(2000);
    expect(announce(d.textArea, inputType, long)).toBe(true);
    expect(d.textArea.value).toBe('');
    expect(d.q('.import-held')).toMatch(new RegExp(`^${noun} of \\d+ KB, not shown here$`));
    expect(d.q('.import-summary')).toBe('Found: 2000 sovereigns · 0 gold other · 0 silver · PIN no');
    // The text may come as the event's data transfer instead; here it replaces the selected text.
    d.type('{}');
    d.textArea.select();
    expect(announce(d.textArea, inputType, null, long)).toBe(true);
    expect(d.q('.import-summary')).toBe('Found: 2000 sovereigns · 0 gold other · 0 silver · PIN no');
    // A short insertion goes in as it is.
    d.type('');
    expect(announce(d.textArea, inputType, backup)).toBe(false);
  });

  it.each([
    ['a middle-button paste, whose paste and beforeinput events carry nothing', 'insertFromPaste', 'Pasted text'],
    ['an input method', 'insertCompositionText', 'Text'],
    ['an undo', 'historyUndo', 'Text'],
  ])('takes out %s too long to draw before it is drawn, and holds it', (_road, inputType, noun) => {
    const d = setup();
    d.type('{');
    if (inputType === 'insertFromPaste') {
      expect(paste(d.textArea, '')).toBe(false);
      expect(announce(d.textArea, inputType, null)).toBe(false);
    }
    insertNatively(d.textArea, longBackup(2000), inputType);
    expect(d.textArea.value).toBe('');
    expect(d.q('.import-held')).toMatch(new RegExp(`^${noun} of \\d+ KB, not shown here$`));
    expect(d.q('.import-summary')).toBe('Found: 2000 sovereigns · 0 gold other · 0 silver · PIN no');

    // One over 10 MB is refused with the paste's message, and the box keeps what it had.
    d.type('{"a": 1}');
    insertNatively(d.textArea, ' '.repeat(maxBackupBytes) + '{}', inputType);
    expect(d.textArea.value).toBe('{"a": 1}');
    expect(d.q('.pin-error')).toBe(pasteTooLargeMessage);
  });

  it('holds a value a script sets that is too long to draw, and refuses one over 10 MB', () => {
    const d = setup();
    setByScript(d.textArea, longBackup(2000));
    expect(d.textArea.value).toBe('');
    expect(d.q('.import-held')).toMatch(/^Text of \d+ KB, not shown here$/);
    expect(d.q('.import-summary')).toBe('Found: 2000 sovereigns · 0 gold other · 0 silver · PIN no');
    d.type(backup);
    setByScript(d.textArea, ' '.repeat(maxBackupBytes + 1));
    expect(d.textArea.value).toBe(backup);
    expect(d.q('.pin-error')).toBe(pasteTooLargeMessage);
    // Short values pass as they are.
    setByScript(d.textArea, '[]');
    expect(d.textArea.value).toBe('[]');
  });

  it('reads a held text in a worker, and drops that read when other text takes its place', async () => {
    const posted: string[] = [];
    const workers: FakeWorker[] = [];
    class FakeWorker extends EventTarget {
      terminated = false;
      answer = () => {};
      postMessage(text: string) {
        posted.push(text);
        workers.push(this);
        this.answer = () => void this.dispatchEvent(new MessageEvent('message', { data: readBackup(text) }));
      }
      terminate() {
        this.terminated = true;
      }
    }
    vi.stubGlobal('Worker', FakeWorker);
    onTestFinished(() => {
      vi.unstubAllGlobals();
    });
    const d = setup();
    const long = longBackup(2000);
    expect(paste(d.textArea, long)).toBe(true);
    expect(posted).toEqual([long]);
    // Nothing is read on the page's thread meanwhile.
    expect(d.q('.import-summary')).toBeNull();
    await act(async () => workers[0].answer());
    expect(d.q('.import-summary')).toBe('Found: 2000 sovereigns · 0 gold other · 0 silver · PIN no');
    expect(workers[0].terminated).toBe(true);

    expect(paste(d.textArea, longBackup(3000))).toBe(true);
    d.type('{');
    expect(workers[1].terminated).toBe(true);
    await act(async () => workers[1].answer());
    expect([d.q('.import-summary'), d.q('.pin-error')]).toEqual([null, 'Not valid JSON']);
  });

  it('keeps the text and result when a file cannot be read or is too large', async () => {
    const d = setup();
    d.type(backup);
    const broken = new File(['x'], 'b.json');
    broken.text = () => Promise.reject(new DOMException('gone', 'NotReadableError'));
    d.choose(broken);
    await waitFor(() => expect(d.q('.pin-error')).toBe('Could not read the file'));
    expect([d.textArea.value, d.q('.import-summary')]).toEqual([backup, 'Found: 1 sovereign · 0 gold other · 0 silver · PIN yes']);

    const huge = new File(['{}'], 'huge.json');
    Object.defineProperty(huge, 'size', { value: maxBackupBytes + 1 });
    const read = vi.spyOn(huge, 'text');
    d.choose(huge);
    await waitFor(() => expect(d.q('.pin-error')).toBe(backupTooLargeMessage));
    expect(read).not.toHaveBeenCalled();
    expect(d.textArea.value).toBe(backup);
  });
});
