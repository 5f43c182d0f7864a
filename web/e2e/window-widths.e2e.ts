// The whole dashboard, on a lived-in store, at the narrowest width the window
// allows, in between and at the default width, in both themes, with its forms
// closed and open (the gold ledger's tab with its type menu, a dealer's price
// and alarm forms, Mission Creep's add form): no control leaves its card, no
// two texts (or a text and a control) run into each other, no name is cut
// past reading, and nothing scrolls sideways. Judged from the page's own
// geometry.
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import type { AppHandle } from './harness/app';
import { dealerRowMinHeightPx } from '../src/dealers/first-frame-rows';
import { collectLayout, layoutFaults } from './fixtures/layout-geometry';
import { chardsBestValue, startLivedIn, type LivedInApp } from './fixtures/lived-in-store';
import { pageInput } from './fixtures/page-input';
import { decodePng } from './fixtures/png-pixels';
import { windowSettled } from './fixtures/window-settled';

const cards = '.card, .panel-manager';
// Labels and figures that must never break across lines.
const oneLine = [
  'button',
  '.status-item',
  '.card-label',
  '.price',
  '.gbp-row',
  '.intrinsic-row > :first-child',
  '.holding-summary > *',
  '.li-price',
  '.dealer-price',
  '.mc-item-price',
  '.mc-item-change',
].join(', ');

let run: LivedInApp;
let app: AppHandle;

beforeAll(async () => {
  run = await startLivedIn();
  app = run.app;
  // The page fits the window once its first refresh is in; only then is the width ours to set.
  await windowSettled(app);
  // The panel manager opens in the page's flow, above the panels.
  await app.exec(() => document.querySelector<HTMLButtonElement>('[title^="Arrange panels"]')!.click());
  await app.waitFor(() => document.querySelector('.panel-manager') !== null);
}, 180_000);

afterAll(async () => {
  await run?.stop();
});

/** Sets the view `width` wide (asking the window for `ask`, which its frame adds to). */
async function showAt(width: number, theme: string, ask = width): Promise<void> {
  await app.exec((t: string) => {
    localStorage.setItem('merovale.appearance.theme', t);
    window.dispatchEvent(new Event('focus'));
  }, theme);
  await app.waitFor(`return document.documentElement.getAttribute('data-theme') === ${JSON.stringify(theme)}`);
  // As tall as the screen allows: the page is measured whole either way.
  const frame = await app.exec(() => window.outerWidth - window.innerWidth);
  await app.setWindowRect({ width: ask + frame, height: 2000 });
  await app.waitFor(`return window.innerWidth === ${width}`);
  // Two frames, so the layout at the new width has been drawn.
  await app.framesDrawn();
}

async function faultsAt(width: number, theme: string): Promise<string[]> {
  // 100 asks for the narrowest view the window allows, which is 300.
  await showAt(width, theme, width === 300 ? 100 : width);
  const snapshot = await app.exec(collectLayout, cards, oneLine);
  expect(snapshot.cards.length, 'every panel and the panel manager are drawn').toBe(7);
  return layoutFaults(snapshot);
}

const themes = ['dark', 'light'];

describe('the dashboard at every window width', () => {
  // From the narrowest view to the width the page sets, every 20 px.
  const cases = Array.from({ length: 8 }, (_, i) => 300 + 20 * i).flatMap((width) => themes.map((theme) => ({ width, theme })));

  it.each(cases)('lays out whole at $width px in the $theme theme', async ({ width, theme }) => {
    expect(await faultsAt(width, theme)).toEqual([]);
  });

  describe('with the forms open', () => {
    beforeAll(async () => {
      await app.exec(() => {
        [...document.querySelectorAll<HTMLButtonElement>('.ledger-tab')][1].click();
        document.querySelector<HTMLButtonElement>('.dealer-main:has(.dealer-dismiss) .dealer-alarm-set')!.click();
        document.querySelector<HTMLButtonElement>('.dealer-main [title="Enter price manually"]')!.click();
        document.querySelector<HTMLButtonElement>('.card-missioncreep .mc-btn')!.click();
      });
      await app.waitFor(() => document.querySelector('.mc-add-input') !== null && document.querySelectorAll('.dealer-manual').length === 2);
    });

    it.each([300, 440].flatMap((width) => themes.map((theme) => ({ width, theme }))))(
      'lays out whole at $width px in the $theme theme',
      async ({ width, theme }) => {
        expect(await faultsAt(width, theme)).toEqual([]);
      },
    );
  });
});

/** Runs in the page: each dealer name, whether all of it shows, how it is cut and its tooltip. */
function dealerNames() {
  return [...document.querySelectorAll<HTMLElement>('.card-dealers .dealer-label')].map((el) => ({
    text: el.textContent ?? '',
    whole: el.scrollWidth <= el.clientWidth && el.scrollHeight <= el.clientHeight,
    ellipsis: getComputedStyle(el).textOverflow === 'ellipsis',
    tooltip: el.closest('[title]')?.getAttribute('title') ?? '',
  }));
}

describe('dealer names', () => {
  // The card's first frame leaves out the rows it counts as below the window, which holds only if none is shorter.
  it.each([440, 380, 340, 300])('at %i px no dealer row is shorter than the first frame counts on', async (width) => {
    await showAt(width, 'dark', width === 300 ? 100 : width);
    const heights = await app.exec(() =>
      [...document.querySelectorAll('.card-dealers .dealer-item')].map((el) => el.getBoundingClientRect().height),
    );
    expect(heights.length).toBeGreaterThan(0);
    expect(Math.min(...heights)).toBeGreaterThanOrEqual(dealerRowMinHeightPx);
  });

  it.each([440, 380, 340, 300])(
    'at %i px a name of about forty characters shows whole and a longer one keeps its ellipsis and tooltip',
    async (width) => {
      await showAt(width, 'dark', width === 300 ? 100 : width);
      const names = await app.exec(dealerNames);
      expect(names.find((n) => n.text === chardsBestValue)).toMatchObject({ whole: true });
      const longest = names.reduce((a, b) => (b.text.length > a.text.length ? b : a));
      expect(longest.text.length).toBeGreaterThan(100);
      expect(longest).toMatchObject({ whole: false, ellipsis: true });
      expect(longest.tooltip).not.toBe('');
    },
  );
});

/** Runs in the page: the height of each add form's drop-downs beside that of its text fields. */
function addFormMenus() {
  return [...document.querySelectorAll('.add-row:has(select)')].flatMap((row) => {
    const form = row.closest('.card')!;
    const field = form.querySelector('.add-row input:not([type=date])')!.getBoundingClientRect().height;
    return [...row.querySelectorAll('select, input')].map((el) => ({
      name: el.getAttribute('aria-label') ?? el.className,
      height: el.getBoundingClientRect().height,
      field,
    }));
  });
}

/** Runs in the page: the holdings list's height against its lines, and whether it shows that it scrolls. */
function ledgerListRows() {
  const list = document.querySelector<HTMLElement>('.card-holdings .ledger-list')!;
  const lines = [...list.querySelectorAll<HTMLElement>('.ledger-item')];
  const pitch = lines[1].offsetTop - lines[0].offsetTop;
  const gap = pitch - lines[0].offsetHeight;
  return {
    rows: (list.clientHeight + gap) / pitch,
    pitch,
    scrolls: list.scrollHeight > list.clientHeight,
    atEnd: list.scrollTop + list.clientHeight >= list.scrollHeight - 1,
    moreAbove: list.classList.contains('ledger-list-more-above'),
    moreBelow: list.classList.contains('ledger-list-more-below'),
    drawn: getComputedStyle(list).boxShadow !== 'none',
  };
}

/** Runs in the page: the lines of the holdings add form, each as the classes of what it holds. */
function holdingsAddLines() {
  const row = document.querySelector('.card-holdings .add-row')!;
  const lines: { top: number; bottom: number; names: string[] }[] = [];
  for (const el of row.querySelectorAll('input, select, button')) {
    const r = el.getBoundingClientRect();
    const name = el.className === '' ? el.tagName.toLowerCase() : el.className;
    const line = lines.find((l) => r.top < l.bottom && r.bottom > l.top);
    if (line) line.names.push(name);
    else lines.push({ top: r.top, bottom: r.bottom, names: [name] });
  }
  return lines.map((l) => l.names);
}

/** Runs in the page: whether a field shows all of `text` (its value or placeholder) in the room its box leaves. */
function fieldShowsWhole(css: string) {
  const field = document.querySelector<HTMLInputElement>(css)!;
  const style = getComputedStyle(field);
  const context = document.createElement('canvas').getContext('2d')!;
  context.font = `${style.fontWeight} ${style.fontSize} ${style.fontFamily}`;
  const text = field.value === '' ? field.placeholder : field.value;
  const room = field.clientWidth - parseFloat(style.paddingLeft) - parseFloat(style.paddingRight);
  // The value also gives way to the field's own buttons (a number field's spinner).
  return { text, fits: context.measureText(text).width <= room && field.scrollWidth <= field.clientWidth };
}

/** Runs in the page: how far a ledger line's dealer text sits from the baseline of the price beside it. */
function sourceBaselineOffset() {
  const line = document.querySelector('.card-holdings .ledger-item')!;
  const price = line.querySelector<HTMLElement>('.li-price')!;
  const source = line.querySelector<HTMLInputElement>('.li-source')!;
  // Where a font's baseline lies in a line box of its own, and that box's height.
  const metrics = (style: CSSStyleDeclaration) => {
    const probe = document.createElement('div');
    probe.style.cssText = `position:absolute;visibility:hidden;font:${style.fontWeight} ${style.fontSize} ${style.fontFamily};line-height:${style.lineHeight}`;
    probe.innerHTML = 'Hg<span style="display:inline-block;width:0;height:0"></span>';
    document.body.append(probe);
    const top = probe.getBoundingClientRect().top;
    const result = { ascent: probe.lastElementChild!.getBoundingClientRect().top - top, height: probe.getBoundingClientRect().height };
    probe.remove();
    return result;
  };
  const p = metrics(getComputedStyle(price));
  const priceBox = price.getBoundingClientRect();
  const priceBaseline = priceBox.top + (priceBox.height - p.height) / 2 + p.ascent;
  const style = getComputedStyle(source);
  const s = metrics(style);
  const r = source.getBoundingClientRect();
  const contentTop = r.top + source.clientTop + parseFloat(style.paddingTop);
  const contentHeight = source.clientHeight - parseFloat(style.paddingTop) - parseFloat(style.paddingBottom);
  // A text field centres its one line in its content box.
  const sourceBaseline = contentTop + (contentHeight - s.height) / 2 + s.ascent;
  return sourceBaseline - priceBaseline;
}

describe('the add forms and the holdings list', () => {
  const input = pageInput(() => app);
  const tab = (title: string) =>
    app.exec((t: string) => document.querySelector<HTMLButtonElement>(`.card-holdings .ledger-tab[title="${t}"]`)!.click(), title);

  beforeAll(async () => {
    await tab('Gold Other');
    await app.waitFor(() => document.querySelector('.card-holdings .add-row select') !== null);
  });

  it.each([300, 440].flatMap((width) => themes.map((theme) => ({ width, theme }))))(
    'draws the drop-downs as tall as the fields and in their colours at $width px in the $theme theme',
    async ({ width, theme }) => {
      await showAt(width, theme, width === 300 ? 100 : width);
      const controls = await app.exec(addFormMenus);
      for (const name of ['Type', 'Metal']) expect(controls.some((c) => c.name === name)).toBe(true);
      for (const { name, height, field } of controls) {
        expect(Math.abs(height - field), `${name}: ${height} px beside ${field} px`).toBeLessThanOrEqual(1);
      }
      // The colours, from what the window draws: inside the border, left of the text. The window
      // shows a scroll once a frame has been drawn with it; until then a screenshot shows the place
      // before it, where the points measured now lie on something else.
      for (const row of ['.card-holdings .add-row', '.card-dealers .add-row:has(select)']) {
        await app.exec((css: string) => document.querySelector(css)!.scrollIntoView({ block: 'center' }), row);
        await app.framesDrawn();
        const boxes = await app.exec((css: string) => {
          const row = document.querySelector(css)!;
          const at = (el: Element) => {
            const r = el.getBoundingClientRect();
            return { x: r.left + 3, y: (r.top + r.bottom) / 2 };
          };
          return { field: at(row.querySelector('input')!), menu: at(row.querySelector('select')!) };
        }, row);
        const pixels = decodePng(await app.screenshot());
        const field = pixels.at(boxes.field.x, boxes.field.y);
        const menu = pixels.at(boxes.menu.x, boxes.menu.y);
        for (let i = 0; i < 3; i++)
          expect(Math.abs(menu[i] - field[i]), `${row}: menu ${menu.join()} beside field ${field.join()}`).toBeLessThanOrEqual(3);
      }
    },
  );

  it.each([440, 300])('shows whole rows in the holdings list at %i px, and that more follow until its end', async (width) => {
    await showAt(width, 'dark', width === 300 ? 100 : width);
    await tab('Gold Sovereigns');
    await app.exec(() => {
      document.querySelector('.card-holdings .ledger-list')!.scrollTop = 0;
    });
    // The list hears of the scroll with the next frame.
    await app.waitFor(() => document.querySelector('.card-holdings .ledger-list:not(.ledger-list-more-above)') !== null);
    const top = await app.exec(ledgerListRows);
    expect(top.scrolls).toBe(true);
    expect(Math.abs(top.rows - Math.round(top.rows)) * top.pitch, `${top.rows} rows of ${top.pitch} px`).toBeLessThanOrEqual(1);
    expect(top).toMatchObject({ moreAbove: false, moreBelow: true, drawn: true });
    await app.exec(() => {
      const list = document.querySelector('.card-holdings .ledger-list')!;
      list.scrollTop = list.scrollHeight;
    });
    await app.waitFor(() => document.querySelector('.card-holdings .ledger-list:not(.ledger-list-more-below)') !== null);
    expect(await app.exec(ledgerListRows)).toMatchObject({ atEnd: true, moreAbove: true, moreBelow: false, drawn: true });
  });

  it('keeps the holdings add button with a field, and the price and the dealer name whole', async () => {
    for (const width of Array.from({ length: 8 }, (_, i) => 300 + 20 * i)) {
      await showAt(width, 'dark', width === 300 ? 100 : width);
      for (const title of ['Gold Sovereigns', 'Gold Other']) {
        await tab(title);
        await input.type('.card-holdings .add-row .add-num', '1234.56');
        await app.waitFor(`return document.querySelector('.card-holdings .add-row .add-num').value === '1234.56'`);
        const lines = await app.exec(holdingsAddLines);
        const plus = lines.find((l) => l.includes('restore-btn add-btn'))!;
        expect(plus.length, `${title} at ${width} px: ${JSON.stringify(lines)}`).toBeGreaterThan(1);
        expect(await app.exec(fieldShowsWhole, '.card-holdings .add-row .add-num'), `${title} at ${width} px`).toEqual({
          text: '1234.56',
          fits: true,
        });
      }
      expect(await app.exec(fieldShowsWhole, '.card-dealers .dealer-label-input'), `at ${width} px`).toMatchObject({ fits: true });
    }
  });

  it.each([440, 300])("sets a ledger line's dealer on the line's baseline at %i px", async (width) => {
    await showAt(width, 'dark', width === 300 ? 100 : width);
    const offset = await app.exec(sourceBaselineOffset);
    expect(Math.abs(offset), `${offset} px`).toBeLessThanOrEqual(0.5);
  });
});
