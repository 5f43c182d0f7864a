// @vitest-environment jsdom
// The host's window-drag handler (injected into every page of the app): which
// presses move the window and which stay with the page.
import { readFileSync } from 'node:fs';
import { resolve } from 'node:path';
import { beforeAll, beforeEach, describe, expect, it } from 'vitest';

// Tests run from web/.
const script = readFileSync(resolve(process.cwd(), '../native/framework/services/window/drag_region.js'), 'utf8');
const calls: string[] = [];

beforeAll(() => {
  Object.defineProperty(window, 'merovaleBridge', {
    value: { windowLabel: 'main', invoke: async (name: string) => void calls.push(name) },
  });
  // The page script runs as the host injects it: as a plain script, given
  // the bridge's name.
  const given = script.replaceAll('__FW_NAMES__', JSON.stringify({ bridge: 'merovaleBridge', handler: 'merovale', label: 'main' }));
  // eslint-disable-next-line @typescript-eslint/no-implied-eval
  new Function(given)();
});

beforeEach(() => {
  calls.length = 0;
  document.body.innerHTML = `
    <header id="head" data-drag-region="true"><span id="version">v1</span><button id="btn">x</button></header>
    <div id="deep" data-drag-region="deep"><span id="inside">t</span><a id="link" href="#">l</a></div>
    <div id="off" data-drag-region="false"><span id="offchild">o</span></div>
    <div id="plain">p</div>`;
});

function press(id: string, detail = 1, button = 0): boolean {
  const ev = new MouseEvent('mousedown', { bubbles: true, cancelable: true, composed: true, detail, button });
  document.getElementById(id)!.dispatchEvent(ev);
  return ev.defaultPrevented;
}

describe('drag regions', () => {
  it.each([
    ['head', 1, ['window.start_dragging'], true],
    ['version', 1, [], false], // a child of a plain region does not drag
    ['btn', 1, [], false],
    ['inside', 1, ['window.start_dragging'], true], // "deep" covers its children
    ['link', 1, [], false], // but not its controls
    ['off', 1, [], false],
    ['offchild', 1, [], false],
    ['plain', 1, [], false],
    ['head', 2, ['window.toggle_maximize'], false],
  ] as const)('a press on #%s (clicks %i)', (id, detail, expected, prevented) => {
    expect(press(id, detail)).toBe(prevented);
    expect(calls).toEqual(expected);
  });

  it('ignores other buttons and triple clicks', () => {
    press('head', 1, 2);
    press('head', 3);
    expect(calls).toEqual([]);
  });
});
