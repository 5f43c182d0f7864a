// The dashboard frame in the real application and in Chromium: the window
// fitted to the content, the two themes as the stylesheet draws them, the
// alarm flash and the Android rules.
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { eventually, type AppHandle } from './harness/app';
import { serveDist, startChromium } from './harness/chromium';
import { startDashboardWithFeeds, type DashboardApp } from './fixtures/dashboard-app';
import { refitSettled } from './fixtures/window-settled';

/** Computed colours of the theme, read through probe elements so each variable must resolve to a real colour. */
function themeColours() {
  const probe = document.createElement('div');
  document.body.append(probe);
  const colourOf = (value: string) => {
    probe.style.color = '';
    probe.style.color = value;
    return getComputedStyle(probe).color;
  };
  const out: Record<string, string> = {};
  for (const name of ['--panel-rgb', '--overlay-rgb', '--ink-rgb', '--gold-rgb']) out[name] = colourOf(`rgb(var(${name}))`);
  for (const name of ['--ink-strong', '--silver', '--up', '--down', '--candle-up', '--candle-down', '--shadow']) {
    out[name] = colourOf(`var(${name})`);
  }
  probe.remove();
  const root = getComputedStyle(document.documentElement);
  out['color-scheme'] = root.colorScheme;
  out['.app background'] = getComputedStyle(document.querySelector('.app')!).backgroundColor;
  out['body text'] = getComputedStyle(document.body).color;
  out['.label'] = getComputedStyle(document.querySelector('.label')!).color;
  return out;
}

const dark = {
  '--panel-rgb': 'rgb(15, 15, 15)',
  '--overlay-rgb': 'rgb(18, 18, 18)',
  '--ink-rgb': 'rgb(255, 255, 255)',
  '--gold-rgb': 'rgb(212, 175, 55)',
  '--ink-strong': 'rgb(255, 255, 255)',
  '--silver': 'rgb(192, 196, 204)',
  '--up': 'rgb(74, 222, 128)',
  '--down': 'rgb(248, 113, 113)',
  '--candle-up': 'rgb(78, 199, 126)',
  '--candle-down': 'rgb(226, 86, 74)',
  '--shadow': 'rgba(0, 0, 0, 0.65)',
  'color-scheme': 'dark',
  // Xvfb does not composite, so the panels are drawn solid whatever the opacity.
  '.app background': 'rgb(15, 15, 15)',
  'body text': 'rgba(255, 255, 255, 0.85)',
  '.label': 'rgb(212, 175, 55)',
};

const light = {
  '--panel-rgb': 'rgb(250, 250, 250)',
  '--overlay-rgb': 'rgb(252, 252, 252)',
  '--ink-rgb': 'rgb(24, 24, 27)',
  '--gold-rgb': 'rgb(141, 107, 12)',
  '--ink-strong': 'rgb(24, 24, 27)',
  '--silver': 'rgb(92, 98, 112)',
  '--up': 'rgb(21, 128, 61)',
  '--down': 'rgb(185, 28, 28)',
  '--candle-up': 'rgb(26, 127, 75)',
  '--candle-down': 'rgb(184, 53, 42)',
  '--shadow': 'rgba(0, 0, 0, 0.18)',
  'color-scheme': 'light',
  '.app background': 'rgb(250, 250, 250)',
  'body text': 'rgba(24, 24, 27, 0.85)',
  '.label': 'rgb(141, 107, 12)',
};

/** The window height the content on screen now calls for, and the screen's cap. */
function wantedWindow(): { height: number; cap: number } {
  const app = document.querySelector<HTMLElement>('.app')!;
  const previous = app.style.minHeight;
  app.style.minHeight = '0';
  const content = Math.ceil(app.scrollHeight) + 2;
  app.style.minHeight = previous;
  const cap = Math.max(200, screen.availHeight - 80);
  return { height: Math.min(cap, Math.max(200, content)), cap };
}

let app: AppHandle;
let run: DashboardApp | undefined;

beforeAll(async () => {
  // Prices so the metal cards have their full height.
  run = await startDashboardWithFeeds();
  app = run.app;
});

afterAll(async () => {
  await run?.stop();
});

/** Reloads the page and waits for the new one to draw its header. */
async function reloadPage() {
  await app.exec(() => {
    (window as { e2eOldPage?: boolean }).e2eOldPage = true;
    location.reload();
  });
  await app.waitFor(() => !(window as { e2eOldPage?: boolean }).e2eOldPage && document.querySelector('.header .label') !== null);
}

describe('themes', () => {
  it('draws the dark values by default, the light ones when chosen, and back', async () => {
    expect(await app.exec(() => document.documentElement.getAttribute('data-theme'))).toBe('dark');
    expect(await app.exec(themeColours)).toEqual(dark);

    // The page re-reads the stored choice when the window gains focus.
    await app.exec(() => {
      localStorage.setItem('merovale.appearance.theme', 'light');
      window.dispatchEvent(new Event('focus'));
    });
    expect(await app.exec(() => document.documentElement.getAttribute('data-theme'))).toBe('light');
    expect(await app.exec(themeColours)).toEqual(light);

    await app.exec(() => {
      localStorage.setItem('merovale.appearance.theme', 'dark');
      window.dispatchEvent(new Event('focus'));
    });
    expect(await app.exec(themeColours)).toEqual(dark);
  });

  it('shows the dark values for an unresolved or missing theme attribute', async () => {
    for (const value of ['system', null]) {
      const colours = await app.exec((v: string | null) => {
        const root = document.documentElement;
        if (v === null) root.removeAttribute('data-theme');
        else root.setAttribute('data-theme', v);
        const app = document.querySelector('.app')!;
        return [getComputedStyle(app).backgroundColor, getComputedStyle(root).colorScheme];
      }, value);
      expect(colours).toEqual(['rgb(15, 15, 15)', 'dark']);
    }
  });

  it('applies the stored opacity and theme before the page is drawn', async () => {
    await app.exec(() => {
      localStorage.setItem('merovale.appearance', '1');
      localStorage.setItem('merovale.appearance.theme', 'light');
    });
    await reloadPage();
    const seen = await app.exec(() => [
      document.documentElement.style.getPropertyValue('--panel-alpha'),
      document.documentElement.getAttribute('data-theme'),
      getComputedStyle(document.querySelector('.app')!).backgroundColor,
    ]);
    expect(seen).toEqual(['1', 'light', 'rgb(250, 250, 250)']);

    await app.exec(() => {
      localStorage.removeItem('merovale.appearance');
      localStorage.removeItem('merovale.appearance.theme');
    });
    await reloadPage();
    expect(await app.exec(themeColours)).toEqual(dark);
  });
});

describe('alarm flash', () => {
  it('switches hard between white on red and red on white every 0.3 s, in both themes', async () => {
    for (const theme of ['dark', 'light']) {
      const frames = await app.exec((t: string) => {
        document.documentElement.setAttribute('data-theme', t);
        const el = document.createElement('span');
        el.className = 'dealer-alert';
        el.textContent = '£2,100.00';
        document.querySelector('.app')!.append(el);
        const [animation] = el.getAnimations();
        const at = (ms: number) => {
          animation.currentTime = ms;
          const style = getComputedStyle(el);
          return `${style.color} on ${style.backgroundColor}`;
        };
        const seen = [at(0), at(290), at(300), at(590), at(600)];
        el.remove();
        return seen;
      }, theme);
      const whiteOnRed = 'rgb(255, 255, 255) on rgba(220, 38, 38, 0.85)';
      const redOnWhite = 'rgb(220, 38, 38) on rgba(255, 255, 255, 0.85)';
      expect(frames).toEqual([whiteOnRed, whiteOnRed, redOnWhite, redOnWhite, whiteOnRed]);
    }
    await app.exec(() => document.documentElement.setAttribute('data-theme', 'dark'));
  });
});

describe('window height', () => {
  // The window service sets the content size: the page's own viewport, not the
  // frame GTK draws around it when no compositor draws shadows.
  const viewport = () => app.exec(() => ({ width: window.innerWidth, height: window.innerHeight }));

  /** Waits until the page is 440 wide and as tall as the content calls for; returns that height. */
  async function fittedWindow(): Promise<number> {
    const seen = await eventually(
      'the window fitted to 440 wide and the content',
      async () => ({ rect: await viewport(), wanted: (await app.exec(wantedWindow)).height }),
      // Content can grow a little inside a panel after the fit (a status text
      // arriving) without a refit, which waits for the next layout change.
      ({ rect, wanted }) => rect.width === 440 && Math.abs(rect.height - wanted) <= 4,
    );
    return seen.rect.height;
  }

  const clickInManager = (panelTitle: string, buttonTitle: string) =>
    app.exec(
      (panel: string, button: string) => {
        const row = Array.from(document.querySelectorAll('.pm-row')).find((r) => r.querySelector('.pm-name')?.textContent === panel);
        const target = row?.querySelector<HTMLButtonElement>(`[title="${button}"]`);
        if (!target) throw new Error(`no ${button} for ${panel}`);
        target.click();
      },
      panelTitle,
      buttonTitle,
    );

  const openManager = () =>
    app.exec(() => {
      if (!document.querySelector('.panel-manager')) {
        document.querySelector<HTMLButtonElement>('[title^="Arrange panels"]')!.click();
      }
    });

  it('follows the content when a panel is hidden and shown, 440 wide', async () => {
    // Once the first refresh has ended the layout key settles.
    await app.waitFor(() => document.querySelector('.card-gold') !== null && document.querySelector('.updated') !== null);
    // Only the metal cards, so the content stays below the screen's cap whatever other panels exist.
    await openManager();
    for (;;) {
      // One click at a time: each must see the layout the one before it made.
      const hid = await app.exec(() => {
        const row = Array.from(document.querySelectorAll('.pm-row:not(.pm-hidden)')).find(
          (r) => !['Gold', 'Silver'].includes(r.querySelector('.pm-name')?.textContent ?? ''),
        );
        row?.querySelector<HTMLButtonElement>('.pm-toggle')?.click();
        return row?.getAttribute('data-panel') ?? null;
      });
      if (hid === null) break;
      await app.waitFor(`return document.querySelector('.pm-row[data-panel="${hid}"].pm-hidden') !== null`);
    }
    await app.exec(() => document.querySelector<HTMLButtonElement>('[title^="Arrange panels"]')!.click());
    await app.waitFor(() => document.querySelector('.panel-manager') === null);
    // The last hide refits two frames later, with or without the open manager
    // in the content depending on how soon the close came, and closing it does
    // not refit. A fresh start fits the metal cards alone.
    await app.exec(() => {
      (window as { beforeReload?: boolean }).beforeReload = true;
      location.reload();
    });
    await app.waitFor(
      () =>
        !(window as { beforeReload?: boolean }).beforeReload &&
        document.querySelector('.card-gold') !== null &&
        document.querySelector('.updated') !== null,
    );
    // The first refresh's end refits two frames after it is drawn: a window
    // already of the metal cards' height would pass for fitted before that
    // refit, which would then measure the manager opened below.
    await refitSettled(app);
    const start = await fittedWindow();

    // Opening the panel manager grows the content but does not resize the window.
    await openManager();
    await refitSettled(app);
    expect((await app.exec(wantedWindow)).height).toBeGreaterThan(start);
    expect(await viewport()).toMatchObject({ width: 440, height: start });

    const goldCard = await app.exec(() => document.querySelector<HTMLElement>('.card-gold')!.offsetHeight);
    await clickInManager('Gold', 'Hide panel');
    await app.waitFor(() => document.querySelector('.card-gold') === null);
    const withoutGold = await fittedWindow();

    await clickInManager('Gold', 'Show panel');
    await app.waitFor(() => document.querySelector('.card-gold') !== null);
    const withGold = await fittedWindow();
    // The card and the gap before it.
    expect(Math.abs(withGold - withoutGold - (goldCard + 14))).toBeLessThanOrEqual(2);
  });

  it('stays within the screen when the content is taller than it', async () => {
    await openManager();
    await app.exec(() => {
      const tall = document.createElement('div');
      tall.id = 'e2e-tall';
      tall.style.height = '3000px';
      document.querySelector('.app')!.append(tall);
    });
    // Only a change of the layout refits: hide a panel and show it again.
    await clickInManager('Silver', 'Hide panel');
    await clickInManager('Silver', 'Show panel');
    const height = await fittedWindow();
    const { cap } = await app.exec(wantedWindow);
    expect(height).toBe(cap);
    expect(height).toBeLessThanOrEqual(await app.exec(() => screen.availHeight));
    await app.exec(() => document.getElementById('e2e-tall')?.remove());
  });
});

describe('Android, in Chromium', () => {
  it('is opaque whatever the opacity, shows "?" and selects text only in help and fields', async () => {
    const site = await serveDist();
    const browser = await startChromium({
      args: ['--user-agent=Mozilla/5.0 (Linux; Android 14; Pixel 8) AppleWebKit/537.36 (KHTML, like Gecko) Mobile'],
    });
    try {
      const { page } = browser;
      await page.goto(site.url);
      await page.evaluate(() => localStorage.setItem('merovale.appearance', '0.3'));
      await page.reload();
      await page.waitForSelector('.header .label');
      const seen = await page.evaluate(() => {
        const app = document.querySelector('.app')!;
        const help = document.createElement('div');
        help.className = 'help-body';
        const field = document.createElement('input');
        app.append(help, field);
        const style = getComputedStyle(app);
        return {
          android: document.documentElement.classList.contains('android'),
          alpha: document.documentElement.style.getPropertyValue('--panel-alpha'),
          background: style.backgroundColor,
          body: getComputedStyle(document.body).backgroundColor,
          blur: style.backdropFilter,
          padding: style.padding,
          buttons: Array.from(document.querySelectorAll('.header-buttons .refresh')).map((b) => b.textContent),
          select: [document.body, help, field].map((el) => getComputedStyle(el).userSelect),
        };
      });
      expect(seen).toEqual({
        android: true,
        alpha: '0.3',
        background: 'rgb(15, 15, 15)',
        body: 'rgb(15, 15, 15)',
        blur: 'none',
        padding: '30px 20px 18px',
        buttons: ['?', '⇅', '⚙', '↻'],
        select: ['none', 'text', 'text'],
      });
    } finally {
      await browser.close();
      await site.close();
    }
  });
});
