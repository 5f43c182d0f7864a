// @vitest-environment jsdom
import { afterEach, beforeEach, describe, expect, it, onTestFinished, vi } from 'vitest';
import { act, fireEvent, render, screen, within } from '@testing-library/react';
import { useLayoutEffect, useState } from 'react';
import { DealerPricesCard } from './dealer-prices-card';
import { firstFrameRowCount, firstFrameRowsKey } from './first-frame-rows';
import { readDealerPrice } from './dealer-pipeline';
import { dealerRowsStorageKey, type DealerPrice, type DealerRow } from '../domain/dealer-rows';
import { recordNotKeptMessage } from '../shared/storage';
import { dealerRow } from '../testing/dealer-row';
import { pagePainted } from '../testing/page-paint';

vi.mock('./dealer-pipeline', () => ({ readDealerPrice: vi.fn() }));
const read = vi.mocked(readDealerPrice);

/** Checks that settle when the test says so, in the order they were started. */
function pendingChecks() {
  const calls: { row: DealerRow; perGram: number | null | undefined; resolve: (p: DealerPrice) => void; reject: (e: Error) => void }[] = [];
  read.mockImplementation(
    (row, perGram) =>
      new Promise<DealerPrice>((resolve, reject) => {
        calls.push({ row, perGram, resolve, reject });
      }),
  );
  return calls;
}

interface ShellOptions {
  gbpToApp?: number | null;
  currency?: string;
  goldGbpPerG?: number | null;
}

let shown: DealerRow[] = [];
let setShown: (show: boolean) => void = () => {};

function Shell({ initial, options }: { initial: DealerRow[]; options: ShellOptions }) {
  const [items, setItems] = useState<readonly DealerRow[]>(initial);
  const [show, setShow] = useState(true);
  useLayoutEffect(() => {
    shown = items as DealerRow[];
    setShown = setShow;
  }, [items]);
  return show ? (
    <DealerPricesCard
      goldGbpPerG={options.goldGbpPerG === undefined ? 55 : options.goldGbpPerG}
      silverGbpPerG={0.7}
      gbpToApp={options.gbpToApp === undefined ? 1 : options.gbpToApp}
      currency={options.currency ?? 'GBP'}
      items={items}
      setItems={setItems}
    />
  ) : null;
}

const card = (rows: DealerRow[], options: ShellOptions = {}) => render(<Shell initial={rows} options={options} />);
const item = (id: number) => document.querySelector(`[data-dealer-id="${id}"]`) as HTMLElement;
const stored = () => JSON.parse(localStorage.getItem(dealerRowsStorageKey) ?? 'null') as DealerRow[] | null;
const priced = (gbp: number, at = Date.now(), method: DealerPrice['method'] = 'jsonld'): DealerPrice => ({ gbp, at, method });
const typeInto = (el: HTMLElement, text: string) => fireEvent.change(el, { target: { value: text } });

beforeEach(() => {
  read.mockReset();
});

describe('DealerPricesCard', () => {
  it('shows the pending line and no check-all button without rows, and builds no money formatter for them', () => {
    // The first formatter a page builds loads the locale's data: a card with
    // nothing to price must not pay for it in the page's first frame.
    const built = vi.spyOn(Intl, 'NumberFormat');
    onTestFinished(() => built.mockRestore());
    card([], { currency: 'CHF', gbpToApp: 1.1 });
    expect(screen.getByText('Add a dealer product page to track its premium over spot').className).toBe('pending');
    expect(screen.queryByTitle('Check all dealer prices')).toBeNull();
    expect(screen.getByText('DEALER PRICES')).toBeTruthy();
    expect(built).not.toHaveBeenCalled();
  });

  it('names every icon button of the header and of a row by the words of its tooltip', () => {
    card([
      dealerRow({ id: 1, label: 'A', price: priced(480), alertGbp: 400, fav: true }),
      dealerRow({ id: 2, label: 'B', metal: 'silver', type: 'britannia' }),
    ]);
    const icons = [...document.querySelectorAll<HTMLButtonElement>('.dealer-head .refresh, .dealer-main button')].filter(
      (b) => !/[a-z]/i.test(b.textContent ?? ''),
    );
    expect(icons.map((b) => b.textContent).sort()).toEqual(['↻', '↻', '↻', '☆', '★', '⚐', '⚑', '✎', '✎', '✕', '✕'].sort());
    for (const b of icons) expect(screen.getAllByRole('button', { name: b.title })).toContain(b);
  });

  it('lists rows cheapest first with amounts in the app currency, premium, method, age and staleness', () => {
    vi.useFakeTimers({ toFake: ['Date'] });
    const now = Date.now();
    onTestFinished(() => void vi.useRealTimers());
    const sixHours = 6 * 3_600_000;
    card(
      [
        dealerRow({ id: 1, label: 'A', price: priced(35, now - sixHours - 1000), metal: 'silver', type: 'britannia' }),
        dealerRow({ id: 2, label: 'B', url: 'not a url' }),
        dealerRow({ id: 3, label: 'C', price: priced(480, now - sixHours, 'web'), url: 'https://www.chards.example/sov' }),
        dealerRow({ id: 4, label: 'D', price: priced(30, now, 'manual'), type: 'custom', grams: 31.1 }),
      ],
      { gbpToApp: 1.25, currency: 'EUR', goldGbpPerG: 55 },
    );
    const labels = [...document.querySelectorAll('.dealer-label')].map((el) => el.textContent);
    expect(labels).toEqual(['D', 'A', 'C', 'B']);
    expect(item(3).querySelector('.dealer-price')!.textContent).toBe('€600.00');
    expect(item(2).querySelector('.dealer-price')!.textContent).toBe('—');
    // 480 over 7.3224 g at 55: +19.2 %; a custom 31.1 g row at 30 is far below melt.
    expect(item(3).querySelector('.dealer-prem')!.textContent).toBe('+19.2%');
    expect(item(4).querySelector('.metric-up')!.textContent).toBe('-98.2%');
    const sub = (id: number) => item(id).querySelector('.dealer-sub')!;
    expect(sub(2).textContent).toBe('Sovereign · 7.32g fine · ');
    expect(sub(3).textContent).toMatch(/^Sovereign · 7\.32g fine · chards\.example · browser view \d\d\/\d\d, \d\d:\d\d$/);
    expect(sub(3).querySelector('.dealer-stale')).toBeNull();
    expect(sub(4).textContent).toMatch(/^Custom \(31\.1g\) · 31\.10g fine · chards\.example · manual /);
    expect(sub(1).querySelector('.dealer-stale')!.getAttribute('title')).toBe(
      'Reading is over 6 hours old — prices move with spot; re-check (↻)',
    );
  });

  it.each([
    // rate, currency, placeholder, typed, stored pounds, shown
    [1.25, 'EUR', '€ price', '500', 400, '€500.00'],
    [1, 'GBP', '£ price', '500', 500, '£500.00'],
    [null, 'USD', '£ price', '500', 500, '£500.00'],
  ])('takes a manual price at %s per pound in %s', (rate, currency, placeholder, typed, gbp, text) => {
    card([dealerRow({ id: 1 })], { gbpToApp: rate, currency });
    fireEvent.click(within(item(1)).getByTitle('Enter price manually'));
    const field = screen.getByPlaceholderText(placeholder);
    expect(document.activeElement).toBe(field);
    typeInto(field, '0');
    fireEvent.keyDown(field, { key: 'Enter' });
    expect(shown[0].price).toBeNull(); // not > 0: nothing, the form stays
    typeInto(screen.getByPlaceholderText(placeholder), typed);
    fireEvent.keyDown(screen.getByPlaceholderText(placeholder), { key: 'Enter' });
    expect(shown[0].price).toMatchObject({ gbp, method: 'manual' });
    expect(stored()![0].price!.gbp).toBe(gbp);
    expect(item(1).querySelector('.dealer-price')!.textContent).toBe(text);
    expect(screen.queryByPlaceholderText(placeholder)).toBeNull();
  });

  it.each([
    [402.567, 1, '402.57', 'Flash when ≤ £'],
    [402.5, 1, '402.5', 'Flash when ≤ £'],
    [400, 1.25, '500', 'Flash when ≤ €'],
    [400, null, '400', 'Flash when ≤ £'],
  ])('fills the alarm form for a target of £%s at %s per pound', (target, rate, text, label) => {
    card([dealerRow({ id: 1, alertGbp: target })], { gbpToApp: rate, currency: rate === 1 ? 'GBP' : 'EUR' });
    fireEvent.click(within(item(1)).getByText('⚑'));
    expect(within(item(1)).getByPlaceholderText('price')).toHaveProperty('value', text);
    expect(within(item(1)).getByText(label)).toBeTruthy();
  });

  it('flashes at the target, stays silent once dismissed, and re-arms after a reading above it', async () => {
    const checks = pendingChecks();
    card([dealerRow({ id: 1, price: priced(420), fav: true })], { gbpToApp: 1.25, currency: 'EUR' });
    const price = () => item(1).querySelector('.dealer-price')!;
    fireEvent.click(within(item(1)).getByTitle('Set a flash alarm — the price flashes when it falls to your target'));
    expect(within(item(1)).queryByText('Clear')).toBeNull();
    typeInto(within(item(1)).getByPlaceholderText('price'), '525'); // €525 is £420, the price itself
    fireEvent.click(within(item(1)).getByText('Set'));
    expect(shown[0].alertGbp).toBe(420);
    expect(price().className).toBe('dealer-price dealer-alert');
    expect(price().getAttribute('title')).toBe('At or below your €525.00 alarm');
    expect(within(item(1)).getByText('⚑').className).toBe('refresh dealer-btn dealer-alarm-set');

    fireEvent.click(within(item(1)).getByText('Dismiss'));
    expect(price().className).toBe('dealer-price');
    expect(stored()![0].alertDismissed).toBe(true);

    const recheck = async (gbp: number) => {
      fireEvent.click(within(item(1)).getByTitle('Check price now'));
      await act(async () => checks[checks.length - 1].resolve(priced(gbp)));
    };
    await recheck(420);
    expect(price().className).toBe('dealer-price');
    await recheck(420.01);
    expect(price().className).toBe('dealer-price');
    expect(shown[0].alertDismissed).toBe(false);
    await recheck(419);
    expect(price().className).toBe('dealer-price dealer-alert');
    expect(stored()![0].price!.gbp).toBe(419);

    fireEvent.click(within(item(1)).getByText('⚑'));
    fireEvent.click(within(item(1)).getByText('Clear'));
    expect(shown[0]).toMatchObject({ alertGbp: null, alertDismissed: false });
    expect(within(item(1)).getByText('⚐')).toBeTruthy();
  });

  it('checks a row with its metal price, shows a failure under it and keeps the old price', async () => {
    const checks = pendingChecks();
    card([dealerRow({ id: 1, price: priced(450) }), dealerRow({ id: 2, metal: 'silver', type: 'britannia' })]);
    fireEvent.click(within(item(2)).getByTitle('Check price now'));
    expect(checks[0].perGram).toBe(0.7);
    expect(within(item(2)).getByTitle('Check price now')).toHaveProperty('disabled', true);
    expect(within(item(2)).getByTitle('Check price now').textContent).toBe('…');
    expect(screen.getByTitle('Check all dealer prices')).toHaveProperty('disabled', true);
    await act(async () => checks[0].reject(new Error("Blocked by the dealer's bot protection — enter the price manually")));
    expect(item(2).querySelector('.pin-error')!.textContent).toBe("Blocked by the dealer's bot protection — enter the price manually");
    expect(within(item(2)).getByTitle('Check price now').textContent).toBe('↻');
    // A manual price clears the message.
    fireEvent.click(within(item(2)).getByTitle('Enter price manually'));
    typeInto(within(item(2)).getByPlaceholderText('£ price'), '30');
    fireEvent.click(within(item(2)).getByText('Set'));
    expect(item(2).querySelector('.pin-error')).toBeNull();
  });

  it('holds a reading taken without a melt value, and shows a refusal of one until the next check starts', async () => {
    const checks = pendingChecks();
    const refusal = "£1.60 is -99.6% vs melt — implausible for bullion, so it wasn't saved. If it's real, enter it manually (✎)";
    card([dealerRow({ id: 1, price: priced(450, 1) }), dealerRow({ id: 2, price: priced(470, 1), checkNote: refusal })], {
      goldGbpPerG: null,
    });
    expect(item(2).querySelector('.pin-error')!.textContent).toBe(refusal);
    fireEvent.click(within(item(1)).getByTitle('Check price now'));
    await act(async () => checks[0].resolve(priced(1.6, 2)));
    expect(item(1).querySelector('.dealer-price')!.textContent).toBe('£1.60');
    expect(shown[0]).toMatchObject({ price: priced(1.6, 2), unjudged: { before: priced(450, 1) } });
    expect(stored()![0].unjudged).toEqual({ before: priced(450, 1) });

    fireEvent.click(within(item(2)).getByTitle('Check price now'));
    expect(item(2).querySelector('.pin-error')).toBeNull();
    expect(Object.hasOwn(shown[1], 'checkNote')).toBe(false);
  });

  it('runs the header check one row at a time in stored order, beside a row checked by hand', async () => {
    const checks = pendingChecks();
    card([dealerRow({ id: 1, price: priced(500) }), dealerRow({ id: 2, price: priced(400) }), dealerRow({ id: 3 })]);
    fireEvent.click(screen.getByTitle('Check all dealer prices'));
    expect(checks.map((c) => c.row.id)).toEqual([1]);
    fireEvent.click(within(item(3)).getByTitle('Check price now'));
    expect(checks.map((c) => c.row.id)).toEqual([1, 3]);
    expect(within(item(3)).getByTitle('Check price now').textContent).toBe('…');
    await act(async () => checks[0].resolve(priced(501)));
    expect(checks.map((c) => c.row.id)).toEqual([1, 3, 2]);
    await act(async () => checks[2].resolve(priced(401)));
    // Row 3 is the hand check's: the run leaves it to that check.
    expect(checks).toHaveLength(3);
    await act(async () => checks[1].resolve(priced(300)));
    expect(shown.map((r) => r.price?.gbp)).toEqual([501, 401, 300]);
  });

  it('keeps a row deleted during its check deleted, and keeps edits made while a check ran', async () => {
    const checks = pendingChecks();
    card([dealerRow({ id: 1 }), dealerRow({ id: 2, price: priced(450) })]);
    fireEvent.click(within(item(1)).getByTitle('Check price now'));
    fireEvent.click(within(item(2)).getByTitle('Check price now'));
    fireEvent.click(within(item(1)).getByTitle('Delete'));
    fireEvent.click(within(item(2)).getByText('⚐'));
    typeInto(within(item(2)).getByPlaceholderText('price'), '400');
    fireEvent.click(within(item(2)).getByText('Set'));
    await act(async () => {
      checks[0].resolve(priced(440));
      checks[1].resolve(priced(445));
    });
    expect(shown).toHaveLength(1);
    expect(shown[0]).toMatchObject({ id: 2, alertGbp: 400, fav: true, price: { gbp: 445 } });
    expect(stored()).toEqual(shown);
  });

  it('adds a row from the form, stars the first of its metal and empties the texts', () => {
    card([]);
    const label = screen.getByPlaceholderText('Name, e.g. Chards Sovereign');
    const url = screen.getByPlaceholderText('https://… product page');
    fireEvent.change(screen.getByLabelText('Metal'), { target: { value: 'silver' } });
    expect(screen.getByLabelText('Type')).toHaveProperty('value', 'britannia');
    fireEvent.change(screen.getByLabelText('Type'), { target: { value: 'custom' } });
    typeInto(label, 'Bar');
    typeInto(url, 'shop.example/bar');
    typeInto(screen.getByPlaceholderText('g fine'), '0');
    fireEvent.keyDown(url, { key: 'Enter' });
    expect(shown).toHaveLength(0);
    typeInto(screen.getByPlaceholderText('g fine'), '31.1');
    fireEvent.click(screen.getByText('+'));
    expect(shown).toMatchObject([
      { label: 'Bar', url: 'https://shop.example/bar', metal: 'silver', type: 'custom', grams: 31.1, fav: true },
    ]);
    expect(stored()).toEqual(shown);
    expect(label).toHaveProperty('value', '');
    expect(url).toHaveProperty('value', '');
    expect(screen.getByLabelText('Metal')).toHaveProperty('value', 'silver');
  });

  it('keeps the star on the cheapest gold row when it is un-starred, and moves it when another is starred', () => {
    card([dealerRow({ id: 1, price: priced(400), fav: true }), dealerRow({ id: 2, price: priced(500) })]);
    fireEvent.click(within(item(1)).getByText('★'));
    expect(shown.map((r) => r.fav)).toEqual([true, false]);
    fireEvent.click(within(item(2)).getByText('☆'));
    expect(shown.map((r) => r.fav)).toEqual([false, true]);
    expect(within(item(2)).getByText('★').getAttribute('title')).toBe('Preferred gold dealer — shown on the gold card. Click to unset');
  });

  it('draws in its first frame only the rows a window can show, and the rest once that frame is painted', async () => {
    const many = Array.from({ length: 3 * firstFrameRowCount(window.innerHeight) }, (_, i) =>
      dealerRow({ id: i + 1, label: `Row ${i + 1}`, price: priced(400 + i) }),
    );
    card(many);
    const labels = () => [...document.querySelectorAll('.dealer-label')].map((el) => el.textContent);
    // Cheapest first, so the first frame holds the top of the list as it will stand.
    expect(labels()).toEqual(many.slice(0, firstFrameRowCount(window.innerHeight)).map((r) => r.label));
    // Rows below the window are left unlaid-out only until then: the list is measured whole afterwards.
    expect(document.querySelector('.dealer-list')?.className).toBe('dealer-list dealer-list-unpainted');
    await vi.waitFor(() => expect(labels()).toEqual(many.map((r) => r.label)));
    expect(document.querySelector('.dealer-list')?.className).toBe('dealer-list');
  });

  it('draws in its first frame the rows the last one had in the window, more when they end above its bottom edge', () => {
    // Rows 48 px high from 600 px down: at jsdom's 768 px window the rows
    // starting at 600, 648, 696 and 744 reach into it.
    const rect = vi.spyOn(Element.prototype, 'getBoundingClientRect').mockImplementation(function (this: Element) {
      const i = this.classList.contains('dealer-item') ? [...this.parentElement!.children].indexOf(this) : -1;
      return i < 0 ? new DOMRect() : new DOMRect(0, 600 + 48 * i, 400, 48);
    });
    onTestFinished(() => rect.mockRestore());
    const most = firstFrameRowCount(window.innerHeight);
    const many = Array.from({ length: 3 * most }, (_, i) => dealerRow({ id: i + 1, label: `Row ${i + 1}`, price: priced(400 + i) }));
    const kept = () => JSON.parse(localStorage.getItem(firstFrameRowsKey) ?? 'null') as unknown;
    const drawn = () => document.querySelectorAll('.dealer-item').length;
    const startWith = (rows: number) => {
      localStorage.setItem(firstFrameRowsKey, JSON.stringify({ width: window.innerWidth, height: window.innerHeight, rows }));
      const view = card(many);
      const first = drawn();
      view.unmount();
      return first;
    };
    // Three kept rows end at 744 px, above the edge: the frame gets the window's full count.
    expect(startWith(3)).toBe(most);
    expect(kept()).toEqual({ width: window.innerWidth, height: window.innerHeight, rows: 4 });
    expect(startWith(4)).toBe(4);
    // Kept for another window size, the count is not used.
    localStorage.setItem(firstFrameRowsKey, JSON.stringify({ width: window.innerWidth + 1, height: window.innerHeight, rows: 4 }));
    card(many);
    expect(drawn()).toBe(most);
  });

  it('draws every row at once when the page has painted before the card comes', () => {
    pagePainted();
    onTestFinished(() => void vi.restoreAllMocks());
    const many = Array.from({ length: 3 * firstFrameRowCount(window.innerHeight) }, (_, i) =>
      dealerRow({ id: i + 1, label: `Row ${i + 1}` }),
    );
    card(many);
    expect(document.querySelectorAll('.dealer-label')).toHaveLength(many.length);
  });

  it('says a change was not kept when storage refuses it', () => {
    card([dealerRow({ id: 1 })]);
    const setItem = vi.spyOn(Storage.prototype, 'setItem').mockImplementation(() => {
      throw new DOMException('full', 'QuotaExceededError');
    });
    try {
      fireEvent.click(within(item(1)).getByTitle('Delete'));
      expect(screen.getByText(recordNotKeptMessage)).toBeTruthy();
    } finally {
      setItem.mockRestore();
    }
    fireEvent.click(screen.getByTitle('Add'));
    typeInto(screen.getByPlaceholderText('Name, e.g. Chards Sovereign'), 'A');
    typeInto(screen.getByPlaceholderText('https://… product page'), 'a.example');
    fireEvent.click(screen.getByTitle('Add'));
    expect(screen.queryByText(recordNotKeptMessage)).toBeNull();
  });
});

describe('automatic re-check in the card', () => {
  beforeEach(() => {
    vi.useFakeTimers({ toFake: ['setTimeout', 'setInterval', 'clearTimeout', 'clearInterval', 'Date'] });
  });
  afterEach(() => {
    vi.useRealTimers();
  });
  const advance = (ms: number) => act(async () => vi.advanceTimersByTimeAsync(ms));

  it('reads an unpriced row 15 s after showing, and after a failure not again for 30 minutes', async () => {
    const checks = pendingChecks();
    card([dealerRow({ id: 1 })]);
    await advance(14_999);
    expect(checks).toHaveLength(0);
    await advance(1);
    expect(checks).toHaveLength(1);
    await act(async () => checks[0].reject(new Error('HTTP 500 from chards.example')));
    expect(item(1).querySelector('.pin-error')!.textContent).toBe('HTTP 500 from chards.example');
    // The passes at 60 s, 120 s, ... 1800 s skip it; 1860 s is the first at least 30 minutes after 15 s.
    await advance(1800_000 - 15_000);
    expect(checks).toHaveLength(1);
    await advance(60_000);
    expect(checks).toHaveLength(2);
  });

  it('reads due rows one at a time, and a focus with nothing due fetches nothing', async () => {
    const checks = pendingChecks();
    card([dealerRow({ id: 1 }), dealerRow({ id: 2 })]);
    await advance(15_000);
    expect(checks.map((c) => c.row.id)).toEqual([1]);
    await act(async () => window.dispatchEvent(new Event('focus')));
    expect(checks).toHaveLength(1);
    await act(async () => checks[0].resolve(priced(450)));
    expect(checks.map((c) => c.row.id)).toEqual([1, 2]);
    await act(async () => checks[1].resolve(priced(460)));
    await act(async () => window.dispatchEvent(new Event('focus')));
    await advance(5 * 60_000);
    expect(checks).toHaveLength(2);
    expect(shown.map((r) => r.price?.gbp)).toEqual([450, 460]);
  });

  it('once hidden starts no new pass, but the running pass stores its prices and goes on; shown again it starts afresh', async () => {
    const checks = pendingChecks();
    card([dealerRow({ id: 1 }), dealerRow({ id: 2 }), dealerRow({ id: 3 })]);
    await advance(15_000);
    expect(checks).toHaveLength(1);
    act(() => setShown(false));
    await act(async () => checks[0].resolve(priced(450)));
    expect(shown.map((r) => r.price?.gbp ?? null)).toEqual([450, null, null]);
    expect(stored()?.map((r) => r.price?.gbp ?? null)).toEqual([450, null, null]);
    expect(checks.map((c) => c.row.id)).toEqual([1, 2]);
    // A failure with no card to show it on is dropped; the pass still goes on.
    await act(async () => checks[1].reject(new Error('HTTP 500 from a.example')));
    await act(async () => checks[2].resolve(priced(470)));
    await advance(10 * 60_000);
    expect(checks.map((c) => c.row.id)).toEqual([1, 2, 3]);
    expect(stored()?.map((r) => r.price?.gbp ?? null)).toEqual([450, null, 470]);
    act(() => setShown(true));
    expect(item(2).querySelector('.pin-error')).toBeNull();
    expect(within(item(2)).getByTitle('Check price now').textContent).toBe('↻');
    // The new card's attempt memory is empty: row 2 is read again though attempted minutes ago.
    await advance(15_000);
    expect(checks.map((c) => c.row.id)).toEqual([1, 2, 3, 2]);
  });

  it('a header run started before the panel was hidden goes on through its rows and stores each price', async () => {
    const checks = pendingChecks();
    card([dealerRow({ id: 1 }), dealerRow({ id: 2 })]);
    fireEvent.click(screen.getByTitle('Check all dealer prices'));
    expect(checks).toHaveLength(1);
    act(() => setShown(false));
    await act(async () => checks[0].resolve(priced(450)));
    expect(checks.map((c) => c.row.id)).toEqual([1, 2]);
    await act(async () => checks[1].resolve(priced(460)));
    expect(shown.map((r) => r.price?.gbp)).toEqual([450, 460]);
    expect(stored()?.map((r) => r.price?.gbp)).toEqual([450, 460]);
  });
});
