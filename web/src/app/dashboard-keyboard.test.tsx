// @vitest-environment jsdom
// The dashboard by keyboard: the header's icon buttons named in words, and the
// settings panel, the panel manager and the help overlay taking the focus,
// closing on Escape and handing the focus back to the button that opened them.
import { render, screen } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { DashboardApp } from './dashboard-app';

beforeEach(() => {
  // The refresh cycle runs in every test here; no request may leave the machine.
  vi.stubGlobal('fetch', () => Promise.reject(new TypeError('offline')));
});

afterEach(() => {
  vi.unstubAllGlobals();
  vi.restoreAllMocks();
});

const button = (name: string) => screen.getByRole('button', { name });

describe('the header', () => {
  it('names each icon button by the words of its tooltip', () => {
    render(<DashboardApp panels={{}} />);
    const named = [...document.querySelectorAll<HTMLButtonElement>('.header-buttons button')].map((b) => ({
      glyph: b.textContent,
      name: screen.getByRole('button', { name: b.title }) === b,
    }));
    expect(named).toEqual([
      { glyph: '⇅', name: true },
      { glyph: '⚙', name: true },
      { glyph: '↻', name: true },
    ]);
  });
});

const panels = [
  {
    what: 'settings panel',
    opener: 'Data sources',
    panel: () => screen.findByRole('region', { name: 'Data sources' }),
    first: 'Close',
  },
  {
    what: 'panel manager',
    opener: 'Arrange panels — show, hide and reorder',
    panel: () => screen.findByRole('region', { name: 'Dashboard panels' }),
    first: 'Move Gold down',
  },
];

describe.each(panels)('the $what', ({ opener, panel, first }) => {
  async function open() {
    const user = userEvent.setup();
    render(<DashboardApp panels={{}} />);
    await user.click(button(opener));
    const shown = await panel();
    return { user, shown };
  }

  it('takes the focus when it opens: its first control is one Tab away', async () => {
    const { user, shown } = await open();
    expect(document.activeElement).toBe(shown);
    await user.tab();
    expect(document.activeElement).toBe(button(first));
    expect(button(opener).getAttribute('aria-expanded')).toBe('true');
  });

  it('closes on Escape and gives the focus back to its button', async () => {
    const { user, shown } = await open();
    await user.tab();
    await user.keyboard('{Escape}');
    expect(shown.isConnected).toBe(false);
    expect(document.activeElement).toBe(button(opener));
    expect(button(opener).getAttribute('aria-expanded')).toBe('false');
  });
});

describe('the settings panel beside the panel manager', () => {
  it('closes alone on Escape pressed in it, and its ✕ hands the focus back to "⚙"', async () => {
    const user = userEvent.setup();
    render(<DashboardApp panels={{}} />);
    await user.click(button('Arrange panels — show, hide and reorder'));
    await user.click(button('Data sources'));
    const settings = await screen.findByRole('region', { name: 'Data sources' });
    await user.keyboard('{Escape}');
    expect(settings.isConnected).toBe(false);
    expect(screen.getByRole('region', { name: 'Dashboard panels' })).toBeTruthy();

    await user.click(button('Data sources'));
    await screen.findByRole('region', { name: 'Data sources' });
    await user.click(button('Close'));
    expect(document.activeElement).toBe(button('Data sources'));
  });
});

describe('the help overlay opened from "?"', () => {
  it('takes the focus, keeps Tab inside while open, closes on Escape and gives the focus back', async () => {
    vi.spyOn(navigator, 'userAgent', 'get').mockReturnValue('Mozilla/5.0 (Linux; android 14)');
    const user = userEvent.setup();
    render(<DashboardApp panels={{}} />);
    await user.click(button('Help'));
    const dialog = await screen.findByRole('dialog', { name: 'Orvanta UK Help' });
    expect(document.activeElement).toBe(dialog);
    for (let i = 0; i < 40; i++) {
      await user.tab();
      expect(dialog.contains(document.activeElement)).toBe(true);
    }
    await user.keyboard('{Escape}');
    expect(dialog.isConnected).toBe(false);
    expect(document.activeElement).toBe(button('Help'));
  });
});
