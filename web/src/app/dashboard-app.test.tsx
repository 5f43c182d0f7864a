// @vitest-environment jsdom
import { act, fireEvent, render, screen, within } from '@testing-library/react';
import { useEffect, useState } from 'react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { DashboardApp } from './dashboard-app';
import type { PanelId, PanelRegistry } from '../domain/panels';
import { firstFrameCountKey } from './first-frame-count';
import type { PanelContext } from './panel-types';
import type { FeedCalls } from '../feeds/use-feed-refresh';
import { pagePainted } from '../testing/page-paint';

const displayKey = 'merovale-display-v1';

const mounts: string[] = [];

/** A panel with state of its own, so a test can tell a kept component from a new one. */
function CountingPanel({ id }: { id: string }) {
  const [clicks, setClicks] = useState(0);
  useEffect(() => {
    mounts.push(id);
  }, [id]);
  return (
    <section className="card" data-testid={`panel-${id}`}>
      <button type="button" onClick={() => setClicks((n) => n + 1)}>
        {id} clicked {clicks}
      </button>
    </section>
  );
}

const testPanels: PanelRegistry<PanelContext> = {
  gold: () => <CountingPanel id="gold" />,
  silver: () => <CountingPanel id="silver" />,
  dealers: () => <CountingPanel id="dealers" />,
};

const shownPanelIds = () =>
  Array.from(document.querySelectorAll<HTMLElement>('[data-testid^="panel-"]')).map((el) => el.dataset.testid!.slice('panel-'.length));

const headerButton = (title: string) => screen.getByTitle(title) as HTMLButtonElement;

function managerRow(id: PanelId) {
  const row = document.querySelector<HTMLElement>(`.pm-row[data-panel="${id}"]`);
  if (!row) throw new Error(`no row for ${id}`);
  return row;
}

beforeEach(() => {
  mounts.length = 0;
  // The refresh cycle runs in every test here; no request may leave the machine.
  vi.stubGlobal('fetch', () => Promise.reject(new TypeError('offline')));
});

afterEach(() => {
  vi.useRealTimers();
  vi.unstubAllGlobals();
  vi.restoreAllMocks();
  delete window.merovaleBridge;
});

describe('header', () => {
  it('shows the title, the version and the drag regions', () => {
    render(<DashboardApp panels={{}} />);
    const label = document.querySelector('.header .label')!;
    expect(label.textContent).toBe('⬡ ORVANTA UK app v1.7.3');
    expect(label.querySelector('.version')!.textContent).toBe('app v1.7.3');
    for (const selector of ['.drag-strip', '.header', '.header .label']) {
      expect(document.querySelector(selector)!.getAttribute('data-drag-region')).toBe('true');
    }
    const app = document.querySelector('.app')!;
    expect(app.children[0].getAttribute('class')).toBe('coin-defs');
    expect(app.children[1].className).toBe('drag-strip');
    expect(document.querySelectorAll('.coin-defs')).toHaveLength(1);
  });

  it('has the three buttons in order, and "?" only on Android', () => {
    const { unmount } = render(<DashboardApp panels={{}} />);
    const texts = () => Array.from(document.querySelectorAll('.header-buttons .refresh')).map((b) => b.textContent);
    expect(texts()).toEqual(['⇅', '⚙', '↻']);
    unmount();

    vi.spyOn(navigator, 'userAgent', 'get').mockReturnValue('Mozilla/5.0 (Linux; android 14)');
    render(<DashboardApp panels={{}} />);
    expect(texts()).toEqual(['?', '⇅', '⚙', '↻']);
    expect(headerButton('Help').textContent).toBe('?');
  });

  it('opens and closes the panel manager, marking its button', () => {
    render(<DashboardApp panels={{}} />);
    const button = headerButton('Arrange panels — show, hide and reorder');
    expect(button.className).toBe('refresh');
    fireEvent.click(button);
    expect(button.className).toBe('refresh on');
    expect(document.querySelector('.panel-manager')).not.toBeNull();
    fireEvent.click(button);
    expect(button.className).toBe('refresh');
    expect(document.querySelector('.panel-manager')).toBeNull();
  });

  it('marks "⚙" while the settings panel is open, beside the panel manager', () => {
    const onCloses: Array<() => void> = [];
    render(
      <DashboardApp
        panels={{}}
        overlays={{
          settings: (_, onClose) => {
            onCloses.push(onClose);
            return <div className="settings">settings</div>;
          },
        }}
      />,
    );
    const gear = headerButton('Data sources');
    fireEvent.click(gear);
    fireEvent.click(headerButton('Arrange panels — show, hide and reorder'));
    expect(gear.className).toBe('refresh on');
    expect(document.querySelector('.settings')).not.toBeNull();
    expect(document.querySelector('.panel-manager')).not.toBeNull();
    act(() => onCloses.at(-1)!());
    expect(gear.className).toBe('refresh');
    expect(document.querySelector('.settings')).toBeNull();
  });

  it('toggles "⚙" with nothing else shown while there is no settings panel', () => {
    render(<DashboardApp panels={{}} overlays={{}} />);
    const before = document.querySelector('.app')!.children.length;
    fireEvent.click(headerButton('Data sources'));
    expect(headerButton('Data sources').className).toBe('refresh on');
    expect(document.querySelector('.app')!.children.length).toBe(before);
  });

  it('disables "↻" while a refresh runs; a press starts one', async () => {
    pagePainted();
    const starts: string[] = [];
    let finish = () => {};
    const feedCalls: FeedCalls = {
      spot: (symbol) => {
        starts.push(symbol);
        return new Promise((resolve) => {
          if (symbol === 'XAU') finish = () => resolve({ usdPerOz: 2000, updatedAt: null });
          else resolve({ usdPerOz: 25, updatedAt: null });
        });
      },
      fx: async () => ({ rates: { GBP: 0.8 }, date: '' }),
      longTerm: async () => null,
    };
    render(<DashboardApp panels={{}} feedCalls={feedCalls} />);
    expect(headerButton('Refresh now').disabled).toBe(true);
    await act(async () => finish());
    expect(headerButton('Refresh now').disabled).toBe(false);
    fireEvent.click(headerButton('Refresh now'));
    expect(starts).toEqual(['XAU', 'XAG', 'XAU', 'XAG']);
    expect(headerButton('Refresh now').disabled).toBe(true);
  });

  it('shows the status bar last, with the dots of the shown metal panels', async () => {
    pagePainted();
    localStorage.setItem(displayKey, JSON.stringify({ showGold: false }));
    const feedCalls: FeedCalls = {
      spot: async () => Promise.reject(new Error('offline')),
      fx: async () => ({ rates: { GBP: 0.8 }, date: '' }),
      longTerm: async () => null,
    };
    render(<DashboardApp panels={{}} feedCalls={feedCalls} />);
    await act(async () => {});
    const bar = document.querySelector('.app > .status-bar:last-child')!;
    expect(Array.from(bar.querySelectorAll('.status-item')).map((el) => `${el.textContent} ${el.getAttribute('title')}`)).toEqual([
      'Silver Error: offline',
      'FX OK',
    ]);
    expect(bar.querySelector('.updated')).not.toBeNull();
  });
});

describe('panels', () => {
  it('renders the built panels in the stored order and skips the hidden ones', () => {
    localStorage.setItem(displayKey, JSON.stringify({ order: ['dealers', 'silver', 'gold'], showSilver: false }));
    render(<DashboardApp panels={testPanels} />);
    expect(shownPanelIds()).toEqual(['dealers', 'gold']);
    expect(mounts).not.toContain('silver');
  });

  it('keeps a moved panel and creates a re-shown one anew', () => {
    render(<DashboardApp panels={testPanels} />);
    fireEvent.click(screen.getByText('silver clicked 0'));
    fireEvent.click(headerButton('Arrange panels — show, hide and reorder'));

    fireEvent.click(within(managerRow('silver')).getByTitle('Move up'));
    expect(shownPanelIds()).toEqual(['silver', 'gold', 'dealers']);
    expect(screen.getByText('silver clicked 1')).toBeTruthy();
    expect(mounts.filter((id) => id === 'silver')).toHaveLength(1);

    fireEvent.click(within(managerRow('silver')).getByTitle('Hide panel'));
    expect(shownPanelIds()).toEqual(['gold', 'dealers']);
    fireEvent.click(within(managerRow('silver')).getByTitle('Show panel'));
    expect(screen.getByText('silver clicked 0')).toBeTruthy();
    expect(mounts.filter((id) => id === 'silver')).toHaveLength(2);
  });
  it('draws a panel again when what it is handed changes, not when the dashboard redraws for itself', async () => {
    pagePainted();
    const draws: string[] = [];
    const panels: PanelRegistry<PanelContext> = {
      gold: ({ feeds }) => {
        draws.push(feeds.lastRefreshAt === null ? 'before refresh' : 'refreshed');
        return <section className="card" data-testid="panel-gold" />;
      },
    };
    let fail: (error: Error) => void = () => {};
    const held = new Promise<never>((_, reject) => (fail = reject));
    const calls: FeedCalls = { spot: () => held, fx: () => held, longTerm: () => held };
    render(<DashboardApp panels={panels} feedCalls={calls} />);
    await act(async () => {});
    const before = draws.length;
    fireEvent.click(headerButton('Arrange panels — show, hide and reorder'));
    fireEvent.click(headerButton('Data sources'));
    expect(draws).toHaveLength(before);
    await act(async () => fail(new Error('offline')));
    expect(draws.at(-1)).toBe('refreshed');
  });

  it('puts a plain card in place of a panel that throws, keeps the others, and tries again on request', () => {
    let broken = true;
    function FragilePanel() {
      if (broken) throw new TypeError("Cannot read properties of undefined (reading 'price')");
      return <section data-testid="panel-dealers">dealers back</section>;
    }
    vi.spyOn(console, 'error').mockImplementation(() => {});
    render(<DashboardApp panels={{ ...testPanels, dealers: () => <FragilePanel /> }} />);
    expect(shownPanelIds()).toEqual(['gold', 'silver']);
    expect(screen.getByRole('alert').textContent).toContain(
      "Dealers stopped: TypeError: Cannot read properties of undefined (reading 'price'). Nothing stored was changed.",
    );
    fireEvent.click(screen.getByText('gold clicked 0'));
    expect(screen.getByText('gold clicked 1')).toBeTruthy();

    broken = false;
    fireEvent.click(screen.getByText('Try again'));
    expect(screen.queryByRole('alert')).toBeNull();
    expect(screen.getByText('dealers back')).toBeTruthy();
  });
});

describe('panel manager', () => {
  const openManager = () => {
    render(<DashboardApp panels={testPanels} />);
    fireEvent.click(headerButton('Arrange panels — show, hide and reorder'));
  };

  it('lists all six panels in the stored order with their states', () => {
    localStorage.setItem(displayKey, JSON.stringify({ order: ['ledgers', 'gold'], showDealers: false, showMissionCreep: false }));
    openManager();
    expect(document.querySelector('.pm-title')!.textContent).toBe('Dashboard panels');
    const rows = Array.from(document.querySelectorAll('.pm-row'));
    expect(rows.map((row) => row.querySelector('.pm-name')!.textContent)).toEqual([
      'Holdings',
      'Gold',
      'Silver',
      'Dealers',
      'Mission Creep',
      'Global Markets',
    ]);
    expect(rows.map((row) => row.className)).toEqual(['pm-row', 'pm-row', 'pm-row', 'pm-row pm-hidden', 'pm-row pm-hidden', 'pm-row']);
    const dealersToggle = within(managerRow('dealers')).getByRole('button', { name: 'Hidden' });
    expect(dealersToggle.className).toBe('pm-toggle');
    expect(dealersToggle.title).toBe('Show panel');
    const goldToggle = within(managerRow('gold')).getByRole('button', { name: 'Shown' });
    expect(goldToggle.className).toBe('pm-toggle on');
    expect(document.querySelector('.panel-manager .settings-note')!.textContent).toBe(
      "Show, hide and reorder the dashboard panels. A hidden metal's holdings and dealer rows stay available.",
    );
  });

  it('disables "▲" on the first row and "▼" on the last', () => {
    openManager();
    const up = within(managerRow('gold')).getByTitle('Move up') as HTMLButtonElement;
    const down = within(managerRow('globalMarkets')).getByTitle('Move down') as HTMLButtonElement;
    expect([up.disabled, down.disabled]).toEqual([true, true]);
    expect((within(managerRow('gold')).getByTitle('Move down') as HTMLButtonElement).disabled).toBe(false);
  });

  it('locks the toggle of the only shown panel', () => {
    localStorage.setItem(
      displayKey,
      JSON.stringify({
        showGold: false,
        showLedgers: false,
        showDealers: false,
        showMissionCreep: false,
        showGlobalMarkets: false,
      }),
    );
    openManager();
    const toggle = within(managerRow('silver')).getByRole('button', { name: 'Shown' }) as HTMLButtonElement;
    expect(toggle.disabled).toBe(true);
    expect(toggle.title).toBe('At least one panel must stay shown');
    fireEvent.click(toggle);
    expect(shownPanelIds()).toEqual(['silver']);
  });

  it('saves every change at once', () => {
    openManager();
    fireEvent.click(within(managerRow('dealers')).getByTitle('Hide panel'));
    fireEvent.click(within(managerRow('ledgers')).getByTitle('Move up'));
    const stored = JSON.parse(localStorage.getItem(displayKey)!);
    expect(stored.showDealers).toBe(false);
    expect(stored.order).toEqual(['gold', 'ledgers', 'silver', 'dealers', 'missionCreep', 'globalMarkets']);
  });
});

describe('window height', () => {
  function desktopApp() {
    // The panels in the page as each fit is asked for.
    const fittedWith: string[][] = [];
    const invoke = vi.fn(async (name: string, args?: unknown) => {
      void args;
      if (name === 'window.set_size') fittedWith.push(shownPanelIds());
      return null;
    });
    window.merovaleBridge = { invoke, transformCallback: () => 0, unregisterCallback: () => {}, windowLabel: 'main' };
    const frames = new Map<number, FrameRequestCallback>();
    let lastFrame = 0;
    vi.stubGlobal('requestAnimationFrame', (fn: FrameRequestCallback) => {
      frames.set(++lastFrame, fn);
      return lastFrame;
    });
    vi.stubGlobal('cancelAnimationFrame', (id: number) => frames.delete(id));
    const runFrames = async () => {
      await act(async () => {
        for (let next = frames.entries().next(); !next.done; next = frames.entries().next()) {
          frames.delete(next.value[0]);
          next.value[1](0);
        }
      });
    };
    const sizeCalls = () => invoke.mock.calls.filter(([name]) => name === 'window.set_size');
    return { runFrames, sizeCalls, fittedWith };
  }

  it('fits at start and when the panel layout changes, not when an overlay opens', async () => {
    const { runFrames, sizeCalls } = desktopApp();
    // A refresh that never ends leaves the layout key alone.
    const never = () => new Promise<never>(() => {});
    render(<DashboardApp panels={testPanels} feedCalls={{ spot: never, fx: never, longTerm: never }} />);
    // The fit waits for the task that follows the first frame.
    await runFrames();
    await act(() => new Promise((resolve) => setTimeout(resolve, 0)));
    await runFrames();
    expect(sizeCalls()).toHaveLength(1);
    expect(sizeCalls()[0][1]).toMatchObject({ value: { Logical: { width: 440 } } });

    fireEvent.click(headerButton('Arrange panels — show, hide and reorder'));
    fireEvent.click(headerButton('Data sources'));
    await runFrames();
    expect(sizeCalls()).toHaveLength(1);

    fireEvent.click(within(managerRow('gold')).getByTitle('Hide panel'));
    await runFrames();
    expect(sizeCalls()).toHaveLength(2);
  });

  it('draws first only the panels the window shows and the rest once that frame is up', async () => {
    // The rest waits for a task after the first frame; a fake clock holds that
    // task until the test releases it, whatever else the machine is doing.
    vi.useFakeTimers({ toFake: ['setTimeout', 'clearTimeout'] });
    const { runFrames, fittedWith } = desktopApp();
    // Each panel is 400 px tall under a 60 px header in a 700 px window:
    // gold and silver reach the window's bottom edge.
    vi.spyOn(window, 'innerHeight', 'get').mockReturnValue(700);
    vi.spyOn(Element.prototype, 'getBoundingClientRect').mockImplementation(function (this: Element) {
      const panels = Array.from(document.querySelectorAll('[data-testid^="panel-"]'));
      const at = panels.indexOf(this);
      const bottom = this.classList.contains('header') ? 60 : at >= 0 ? 60 + 400 * (at + 1) : 0;
      return { bottom, top: 0, left: 0, right: 0, width: 0, height: 0, x: 0, y: 0, toJSON: () => ({}) } as DOMRect;
    });
    const never = () => new Promise<never>(() => {});
    render(<DashboardApp panels={testPanels} feedCalls={{ spot: never, fx: never, longTerm: never }} />);
    expect(shownPanelIds()).toEqual(['gold', 'silver']);
    // The rest follows in a task after the first frame's. Frames may come
    // before that task (a busy machine): the window is not fitted meanwhile,
    // to a dashboard that is not whole.
    await runFrames();
    await runFrames();
    expect(shownPanelIds()).toEqual(['gold', 'silver']);
    expect(fittedWith).toEqual([]);
    await act(async () => {
      vi.advanceTimersByTime(0);
    });
    expect(shownPanelIds()).toEqual(['gold', 'silver', 'dealers']);
    await runFrames();
    expect(fittedWith).toEqual([['gold', 'silver', 'dealers']]);
    expect(mounts).toEqual(['gold', 'silver', 'dealers']);
  });

  it('draws at once the panels the last start needed in a window of the same size, and learns when fewer do', async () => {
    vi.useFakeTimers({ toFake: ['setTimeout', 'clearTimeout'] });
    desktopApp();
    // Panels 400 px tall under a 60 px header; each read of the header is a
    // pass that adds panels after a layout.
    let headerReads = 0;
    vi.spyOn(Element.prototype, 'getBoundingClientRect').mockImplementation(function (this: Element) {
      const panels = Array.from(document.querySelectorAll('[data-testid^="panel-"]'));
      const at = panels.indexOf(this);
      if (this.classList.contains('header')) headerReads += 1;
      const bottom = this.classList.contains('header') ? 60 : at >= 0 ? 60 + 400 * (at + 1) : 0;
      return { bottom, top: at >= 0 ? bottom - 400 : 0, left: 0, right: 0, width: 0, height: 0, x: 0, y: 0, toJSON: () => ({}) } as DOMRect;
    });
    const height = vi.spyOn(window, 'innerHeight', 'get').mockReturnValue(1100);
    const width = vi.spyOn(window, 'innerWidth', 'get').mockReturnValue(440);
    const never = () => new Promise<never>(() => {});
    const start = () => {
      headerReads = 0;
      const { unmount } = render(<DashboardApp panels={testPanels} feedCalls={{ spot: never, fx: never, longTerm: never }} />);
      const shown = shownPanelIds();
      unmount();
      return { shown, passes: headerReads + 1 };
    };
    const kept = () => (JSON.parse(localStorage.getItem(firstFrameCountKey)!) as { count: number }).count;

    // Gold and silver end at 860 px: dealers (after ledgers, which this
    // registry leaves out) is needed to reach 1,100.
    expect(start()).toEqual({ shown: ['gold', 'silver', 'dealers'], passes: 3 });
    expect(start()).toEqual({ shown: ['gold', 'silver', 'dealers'], passes: 1 });
    width.mockReturnValue(500);
    expect(start().passes).toBe(3);

    // Kept for a taller window than this one: all three are drawn at once,
    // and dealers, starting below the edge, is not needed next time.
    height.mockReturnValue(700);
    localStorage.setItem(
      firstFrameCountKey,
      JSON.stringify({
        width: 500,
        height: 700,
        panels: ['gold', 'silver', 'ledgers', 'dealers', 'missionCreep', 'globalMarkets'],
        count: 4,
      }),
    );
    expect(start()).toEqual({ shown: ['gold', 'silver', 'dealers'], passes: 1 });
    expect(kept()).toBe(3);

    // A kept value that is not a count of these panels is not used.
    localStorage.setItem(firstFrameCountKey, JSON.stringify({ width: 500, height: 1100, panels: 'gold', count: 4 }));
    height.mockReturnValue(1100);
    expect(start().passes).toBe(3);
  });

  it('never sizes the window outside the desktop application', async () => {
    const { runFrames, sizeCalls } = desktopApp();
    vi.spyOn(navigator, 'userAgent', 'get').mockReturnValue('Mozilla/5.0 (Linux; Android 14)');
    render(<DashboardApp panels={testPanels} />);
    await runFrames();
    expect(sizeCalls()).toHaveLength(0);
  });
});

describe('records brought back by the host', () => {
  afterEach(() => {
    delete window.__merovaleRecordsRestored;
  });

  it('says so under the header until dismissed, and says nothing on an ordinary start', () => {
    const never = () => new Promise<never>(() => {});
    const calls = { spot: never, fx: never, longTerm: never };
    const { unmount } = render(<DashboardApp panels={testPanels} feedCalls={calls} />);
    expect(screen.queryByRole('status')).toBeNull();
    unmount();

    window.__merovaleRecordsRestored = true;
    render(<DashboardApp panels={testPanels} feedCalls={calls} />);
    const notice = screen.getByRole('status');
    expect(notice.textContent).toContain(
      'Your stored records could not be read at this start, so they were brought back from the copy kept at the last start.',
    );
    expect(notice.previousElementSibling?.classList.contains('header')).toBe(true);
    fireEvent.click(within(notice).getByRole('button', { name: 'Dismiss' }));
    expect(screen.queryByRole('status')).toBeNull();
    expect(shownPanelIds()).toEqual(['gold', 'silver', 'dealers']);
  });

  it('says what else the start found, and where the damaged files went', () => {
    const never = () => new Promise<never>(() => {});
    const calls = { spot: never, fx: never, longTerm: never };
    const aside = { aside: ['/d/damaged/localstorage.unreadable.sqlite3'], asideFolder: '/d/damaged' };
    const cases: [report: object, says: string[]][] = [
      [{ lost: ['x'], ...aside }, ['no good copy of them was kept, so the app starts without them.', 'moved to /d/damaged, not deleted.']],
      [{ saltPutBack: true, ...aside }, ['had been changed, so the one kept before was put back.', 'moved to /d/damaged']],
      [{ untrusted: ['x'] }, ['could have been written by another user of this computer, so it was not used.']],
      [{ merged: ['x'] }, ['the records kept before were joined with the new ones.']],
    ];
    for (const [report, says] of cases) {
      window.__merovaleRecordsReport = report;
      const { unmount } = render(<DashboardApp panels={testPanels} feedCalls={calls} />);
      const text = screen.getByRole('status').textContent ?? '';
      for (const s of says) expect(text).toContain(s);
      expect(text).not.toContain('brought back from the copy');
      unmount();
    }
    // Nothing to say: no notice.
    window.__merovaleRecordsReport = { restored: [], aside: [], asideFolder: '/d/damaged' };
    render(<DashboardApp panels={testPanels} feedCalls={calls} />);
    expect(screen.queryByRole('status')).toBeNull();
    delete window.__merovaleRecordsReport;
  });

  it('says a change is not kept for as long as the host says so', () => {
    const never = () => new Promise<never>(() => {});
    const calls = { spot: never, fx: never, longTerm: never };
    render(<DashboardApp panels={testPanels} feedCalls={calls} />);
    expect(screen.queryByRole('alert')).toBeNull();
    const say = (unsaved: boolean) =>
      act(() => {
        window.__merovaleRecordsUnsaved = unsaved;
        window.dispatchEvent(new Event('__merovaleRecordsUnsaved'));
      });
    say(true);
    expect(screen.getByRole('alert').textContent).toBe(
      'Your change could not be saved on this device (storage is full or unavailable). It will be lost when the app closes.',
    );
    say(true);
    expect(screen.getAllByRole('alert')).toHaveLength(1);
    say(false);
    expect(screen.queryByRole('alert')).toBeNull();
    delete window.__merovaleRecordsUnsaved;
  });
});
