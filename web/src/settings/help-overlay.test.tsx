// @vitest-environment jsdom
import { act, fireEvent, render, screen } from '@testing-library/react';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { HelpOverlay } from './help-overlay';
import { MenuHelpListener, menuHelpEvent } from './menu-help-listener';

/** A bridge whose event service answers when the test says so. */
function installEventBridge() {
  const callbacks = new Map<number, (payload: unknown) => void>();
  const calls: { name: string; args: Record<string, unknown> }[] = [];
  let confirm: (id: number) => void = () => undefined;
  let nextCallback = 1;
  window.merovaleBridge = {
    windowLabel: 'main',
    invoke: (name: string, args: unknown = {}) => {
      calls.push({ name, args: args as Record<string, unknown> });
      if (name === 'event.listen') return new Promise((resolve) => (confirm = resolve));
      return Promise.resolve(null);
    },
    transformCallback: (fn: (payload: unknown) => void) => {
      const id = nextCallback++;
      callbacks.set(id, fn);
      return id;
    },
    unregisterCallback: (id: number) => void callbacks.delete(id),
  };
  return {
    calls,
    callbacks,
    confirm: (eventId: number) => act(async () => confirm(eventId)),
    /** The native side sending the Help event to every listener. */
    help: () => act(() => callbacks.forEach((fn) => fn({ event: menuHelpEvent, id: 7, payload: null }))),
  };
}

const dialogs = () => screen.queryAllByRole('dialog', { name: 'Orvanta UK Help' });
const openSections = () => Array.from(document.querySelectorAll<HTMLDetailsElement>('.help-sec')).map((s) => s.open);

afterEach(() => {
  delete window.merovaleBridge;
  vi.unstubAllGlobals();
});

describe('MenuHelpListener', () => {
  it('subscribes once and shows one overlay however often Help is chosen', async () => {
    const bridge = installEventBridge();
    render(<MenuHelpListener />);
    await bridge.confirm(3);
    const listens = bridge.calls.filter((c) => c.name === 'event.listen');
    expect(listens).toHaveLength(1);
    expect(listens[0].args).toMatchObject({ event: 'merovale://menu-help', target: { kind: 'Any' } });
    expect(dialogs()).toHaveLength(0);
    bridge.help();
    bridge.help();
    expect(dialogs()).toHaveLength(1);
    // On the body, not inside the component's own container.
    expect(dialogs()[0].closest('.help-backdrop')!.parentElement).toBe(document.body);
  });

  it('opens afresh after Escape, with only sections 1 and 3 expanded', async () => {
    const bridge = installEventBridge();
    render(<MenuHelpListener />);
    await bridge.confirm(3);
    bridge.help();
    expect(openSections()).toEqual([true, false, true, false, false, false, false, false]);
    const sections = document.querySelectorAll<HTMLDetailsElement>('.help-sec');
    sections[0].open = false;
    sections[4].open = true;
    fireEvent.keyDown(window, { key: 'Escape' });
    expect(dialogs()).toHaveLength(0);
    bridge.help();
    expect(dialogs()).toHaveLength(1);
    expect(openSections()).toEqual([true, false, true, false, false, false, false, false]);
  });

  it('removes a subscription confirmed after it went away', async () => {
    const bridge = installEventBridge();
    const { unmount } = render(<MenuHelpListener />);
    unmount();
    await bridge.confirm(9);
    expect(bridge.calls.map((c) => c.name)).toEqual(['event.listen', 'event.unlisten']);
    expect(bridge.calls[1].args).toEqual({ event: 'merovale://menu-help', eventId: 9 });
    expect(bridge.callbacks.size).toBe(0);
  });

  it('unsubscribes when it goes away after the confirmation', async () => {
    const bridge = installEventBridge();
    const { unmount } = render(<MenuHelpListener />);
    await bridge.confirm(4);
    unmount();
    expect(bridge.calls.map((c) => c.name)).toEqual(['event.listen', 'event.unlisten']);
    expect(bridge.callbacks.size).toBe(0);
  });

  it('subscribes to nothing in a plain browser', () => {
    render(<MenuHelpListener />);
    expect(dialogs()).toHaveLength(0);
  });
});

describe('HelpOverlay', () => {
  it('closes on "✕", on Escape and on a press that starts on the backdrop only', () => {
    const onClose = vi.fn();
    render(<HelpOverlay onClose={onClose} />);
    const backdrop = document.querySelector('.help-backdrop')!;
    const inside = screen.getByText('Quick start');
    // Pressed inside, released on the backdrop: a selection or a toggle, not a close.
    fireEvent.mouseDown(inside);
    fireEvent.mouseUp(backdrop);
    fireEvent.click(backdrop);
    fireEvent.mouseDown(dialogs()[0]);
    fireEvent.keyDown(window, { key: 'Enter' });
    expect(onClose).not.toHaveBeenCalled();
    fireEvent.mouseDown(backdrop);
    expect(onClose).toHaveBeenCalledTimes(1);
    fireEvent.keyDown(document.body, { key: 'Escape' });
    expect(onClose).toHaveBeenCalledTimes(2);
    fireEvent.click(screen.getByTitle('Close'));
    expect(onClose).toHaveBeenCalledTimes(3);
  });

  it('stops listening for Escape once it is gone', () => {
    const onClose = vi.fn();
    const { unmount } = render(<HelpOverlay onClose={onClose} />);
    unmount();
    fireEvent.keyDown(window, { key: 'Escape' });
    expect(onClose).not.toHaveBeenCalled();
  });

  it('has eight sections and ends with the version line', () => {
    render(<HelpOverlay onClose={() => undefined} />);
    expect(Array.from(document.querySelectorAll('.help-sum')).map((s) => s.textContent)).toEqual([
      'Quick start',
      'The gold & silver cards',
      'The graphs — what each one is tracking',
      'Metal Holding — your stack',
      'Dealer prices',
      'Dashboard, appearance & window',
      'Data sources & AI',
      'Privacy & the small print',
    ]);
    expect(Array.from(document.querySelectorAll('.help-graph-name')).map((n) => n.textContent!.slice(0, 4))).toEqual([
      '1 \u00a0I',
      '2 \u00a0L',
      '3 \u00a0C',
      '4 \u00a0Y',
    ]);
    const version = document.querySelector('.help-version')!;
    expect(version.textContent).toBe('Orvanta UK v1.7.3 Tobrelly - TBLY');
    expect(version.closest('.help-sec')).toBe(document.querySelectorAll('.help-sec')[7]);
  });

  it.each([
    { agent: 'Mozilla/5.0 (Linux; Android 14) AppleWebKit', where: 'This manual lives under ? in the header, and ✕ closes it.' },
    {
      agent: 'Mozilla/5.0 (X11; Linux x86_64) AppleWebKit',
      where: "This manual lives in the window's ☰ menu, top right, under Help ▸ Orvanta UK Help, and esc closes it.",
    },
  ])('names the way in for $agent', ({ agent, where }) => {
    vi.spyOn(navigator, 'userAgent', 'get').mockReturnValue(agent);
    render(<HelpOverlay onClose={() => undefined} />);
    const quickStart = document.querySelector('.help-sec .help-body')!.textContent!;
    expect(quickStart).toContain(where);
  });
});
