// @vitest-environment jsdom
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { act, fireEvent, render, screen, within } from '@testing-library/react';
import { type MemoryStorage, useMemoryStorage } from '../testing/memory-storage';
import { recordNotKeptMessage } from '../shared/storage';
import { MetalHoldingCard, type MetalHoldingCardProps } from './holdings-card';
import { sourceWriteDelayMs } from './holdings-list';
import { ledgerSortStorageKey, ledgerStorageKeys } from './ledger-store';
import { type HoldingItem, type LedgerId } from './ledgers';
import { pinHash, pinStorageKey } from './pin';
import type { HoldingsCard } from './use-holdings-card';

let storage: MemoryStorage;
beforeEach(() => {
  storage = useMemoryStorage();
});
afterEach(() => {
  vi.useRealTimers();
  vi.unstubAllGlobals();
});

const props = (over: Partial<MetalHoldingCardProps> = {}): MetalHoldingCardProps => ({
  goldPerG: 80,
  silverPerG: 0.8,
  currency: 'GBP',
  ...over,
});

function seed(ledger: LedgerId, items: Record<string, unknown>[]) {
  const full = items.map((item, i) => ({ id: i + 1, date: '2025-01-01', price: 100, type: 'sov', source: '', ...item }));
  storage.setItem(ledgerStorageKeys[ledger], JSON.stringify(full));
}

const stored = (ledger: LedgerId) => JSON.parse(storage.getItem(ledgerStorageKeys[ledger]) ?? '[]') as HoldingItem[];
const q = (sel: string) => document.querySelector<HTMLElement>(sel);
const qa = (sel: string) => [...document.querySelectorAll<HTMLElement>(sel)];
const text = (sel: string) => q(sel)?.textContent ?? null;
const pinField = () => screen.getByLabelText<HTMLInputElement>('PIN');

function submitPinText(pin: string, via: 'button' | 'enter' = 'button') {
  fireEvent.change(pinField(), { target: { value: pin } });
  if (via === 'enter') fireEvent.keyDown(pinField(), { key: 'Enter' });
  else fireEvent.click(q('.pin-row .restore-btn')!);
}

/** Renders a card and unlocks it with the PIN 1234 (setting it when none is stored). */
function renderUnlocked(over: Partial<MetalHoldingCardProps> = {}) {
  const view = render(<MetalHoldingCard {...props(over)} />);
  submitPinText('1234');
  expect(q('.ledger-head')).not.toBeNull();
  return view;
}

function field(sel: string): HTMLInputElement {
  return q(`.add-row ${sel}`) as HTMLInputElement;
}

function addUnits(price: string, extra: { quantity?: string; source?: string } = {}) {
  fireEvent.change(field('.add-num:not([placeholder="g fine"])'), { target: { value: price } });
  if (extra.quantity !== undefined) fireEvent.change(field('.add-qty'), { target: { value: extra.quantity } });
  if (extra.source !== undefined) fireEvent.change(field('.add-source'), { target: { value: extra.source } });
  fireEvent.click(screen.getByRole('button', { name: 'Add' }));
}

const tabTitles = { sov: 'Gold Sovereigns', goldOther: 'Gold Other', silver: 'Silver', all: 'Everything you hold, in one list' };
const tab = (id: keyof typeof tabTitles) => qa('.ledger-tab').find((b) => b.title === tabTitles[id])!;

describe('PIN lock', () => {
  it('sets a first PIN, then asks for it on every new card', () => {
    const first = render(<MetalHoldingCard {...props()} />);
    expect(pinField().placeholder).toBe('Set a PIN to protect holdings');
    expect(text('.pin-row .restore-btn')).toBe('Set PIN');
    expect(q('.ledger-tabs')).toBeNull();
    expect(text('.card-label')).toBe('METAL HOLDING');

    // An empty field does nothing and says nothing.
    fireEvent.click(q('.pin-row .restore-btn')!);
    expect(q('.pin-error')).toBeNull();
    expect(storage.getItem(pinStorageKey)).toBeNull();

    submitPinText('1234', 'enter');
    expect(storage.getItem(pinStorageKey)).toBe('yhvold');
    expect(q('.ledger-tabs')).not.toBeNull();
    first.unmount();

    render(<MetalHoldingCard {...props()} />);
    expect(q('.ledger-tabs')).toBeNull();
    expect(pinField().placeholder).toBe('Enter PIN');
    expect(text('.pin-row .restore-btn')).toBe('Unlock');
  });

  it('says "Incorrect PIN", clears the field, keeps the message while typing, and unlocks with the right PIN', () => {
    storage.setItem(pinStorageKey, pinHash('1234'));
    render(<MetalHoldingCard {...props()} />);
    submitPinText('4321');
    expect(text('.pin-error')).toBe('Incorrect PIN');
    expect(pinField().value).toBe('');
    fireEvent.change(pinField(), { target: { value: '12' } });
    expect(text('.pin-error')).toBe('Incorrect PIN');
    submitPinText('1234', 'enter');
    expect(q('.pin-error')).toBeNull();
    expect(q('.ledger-head')).not.toBeNull();
  });

  it('hashes a leading space with the PIN', () => {
    storage.setItem(pinStorageKey, pinHash(' 1234'));
    render(<MetalHoldingCard {...props()} />);
    submitPinText('1234');
    expect(text('.pin-error')).toBe('Incorrect PIN');
    submitPinText(' 1234');
    expect(q('.ledger-head')).not.toBeNull();
  });

  it('reads the stored hash at every draw and treats an empty one as none', () => {
    storage.setItem(pinStorageKey, '');
    const { rerender } = render(<MetalHoldingCard {...props()} />);
    expect(text('.pin-row .restore-btn')).toBe('Set PIN');
    storage.setItem(pinStorageKey, pinHash('9'));
    rerender(<MetalHoldingCard {...props({ goldPerG: 81 })} />);
    expect(text('.pin-row .restore-btn')).toBe('Unlock');
  });

  it('keeps the tab and the typed price through a lock and an unlock', () => {
    renderUnlocked();
    fireEvent.click(tab('silver'));
    fireEvent.change(field('.add-num'), { target: { value: '31' } });
    fireEvent.click(screen.getByTitle('Lock'));
    expect(q('.ledger-tabs')).toBeNull();
    submitPinText('1234');
    expect(tab('silver').className).toBe('ledger-tab ledger-tab-active');
    expect(field('.add-num').value).toBe('31');
  });

  it('stays locked and says the PIN was not kept when it cannot be stored', () => {
    storage.failWrites = true;
    render(<MetalHoldingCard {...props()} />);
    submitPinText('1234');
    expect(q('.ledger-tabs')).toBeNull();
    expect(text('.pin-error')).toBe(recordNotKeptMessage);
    expect(pinField().placeholder).toBe('Set a PIN to protect holdings');
    // Once storage takes it, the same press sets the PIN and the message goes.
    storage.failWrites = false;
    fireEvent.click(q('.pin-row .restore-btn')!);
    expect(q('.ledger-tabs')).not.toBeNull();
    expect(q('.pin-error')).toBeNull();
    expect(storage.getItem(pinStorageKey)).toBe('yhvold');
  });
});

describe('the card by keyboard', () => {
  it('names each ledger tab once, by its label and count, and "🔒" by its tooltip', () => {
    seed('sov', [{}, {}]);
    renderUnlocked();
    expect(screen.getByRole('button', { name: 'Sovereigns (2)' })).toBe(tab('sov'));
    expect(screen.getByRole('button', { name: 'Gold Other (0)' })).toBe(tab('goldOther'));
    expect(screen.getByRole('button', { name: 'Lock' }).textContent).toBe('🔒');
  });

  it('gives the focus to the PIN field when "🔒" locks the card, and to the card when the PIN opens it', () => {
    renderUnlocked();
    const lock = screen.getByRole('button', { name: 'Lock' });
    lock.focus();
    fireEvent.click(lock);
    expect(document.activeElement).toBe(pinField());
    submitPinText('1234', 'enter');
    expect(document.activeElement).toBe(q('.card-holdings'));
  });

  it('leaves the focus where it is at a start, and when it was never in the card', () => {
    render(<MetalHoldingCard {...props()} />);
    expect(document.activeElement).toBe(document.body);
    submitPinText('1234');
    expect(document.activeElement).toBe(document.body);
  });
});

describe('the unlocked card', () => {
  it('starts empty: zero cost and intrinsic, no percentage, no sort bar, an empty stack', () => {
    renderUnlocked();
    expect(qa('.holding-summary > span').map((s) => s.textContent)).toEqual(['Cost £0.00', 'Intr. £0.00']);
    expect(qa('.ledger-tab').map((b) => b.title)).toEqual(['Gold Sovereigns', 'Gold Other', 'Silver', 'Everything you hold, in one list']);
    expect(qa('.ledger-tab span').map((s) => s.textContent)).toEqual(['Sovereigns (0)', 'Gold Other (0)', 'Silver (0)']);
    expect(text('.ledger-totals')).toBe('0.00g fine · cost £0.00 · intr. £0.00');
    expect(text('.ledger-list .pending')).toBe('No items yet');
    expect(text('.stack-graph-empty')).toBe('Add holdings to build a stack');
    expect(text('.stack-graph .metric-graph-title')).toBe('Your stack');
    expect(q('.ledger-sort')).toBeNull();
    // The sovereign tab has no type menu.
    expect(q('.add-row select')).toBeNull();
  });

  it('adds three sovereigns at 250 as three items and resets the form but the date', () => {
    vi.useFakeTimers({ toFake: ['Date'] });
    vi.setSystemTime(Date.UTC(2025, 4, 1, 12));
    renderUnlocked();
    fireEvent.change(field('.add-date'), { target: { value: '2024-12-24' } });
    addUnits('250', { quantity: '3', source: ' Royal Mint ' });

    const items = stored('sov');
    const t = Date.UTC(2025, 4, 1, 12);
    expect(items).toEqual([0, 1, 2].map((i) => ({ id: t + i, date: '2024-12-24', price: 250, type: 'sov', source: 'Royal Mint' })));
    expect(tab('sov').textContent).toContain('Sovereigns (3)');
    expect(tab('all').textContent).toBe('All (3)');
    expect(text('.ledger-totals')).toBe('21.97g fine · cost £750.00 · intr. £1,757.38');
    expect(qa('.holding-summary > span').map((s) => s.textContent)).toEqual(['Cost £750.00', 'Intr. £1,757.38', '+134.3%']);
    expect(q('.holding-summary .metric-up')).not.toBeNull();
    expect(field('.add-date').value).toBe('2024-12-24');
    expect(field('.add-num').value).toBe('');
    expect(field('.add-source').value).toBe('');
    expect(field('.add-qty').value).toBe('1');

    const line = qa('.ledger-item')[0];
    expect(within(line).getByText('24/12/2024').className).toBe('li-date');
    expect(line.querySelector('.li-label')?.textContent).toBe('Sovereign');
    expect(line.querySelector('.li-price')?.textContent).toBe('£250.00');
    expect(line.querySelector<HTMLInputElement>('.li-source')?.value).toBe('Royal Mint');
    expect(line.querySelector('.li-source')?.getAttribute('title')).toBe('From Royal Mint');
    expect(line.querySelector('svg.coin title')?.textContent).toBe('Gold sovereign');
  });

  it('takes the local calendar date of the moment of the add when no date was chosen', () => {
    vi.useFakeTimers({ toFake: ['Date'] });
    // 23:30 in London on 30 June when the card is drawn...
    vi.setSystemTime(Date.UTC(2025, 5, 30, 22, 30));
    renderUnlocked();
    expect(field('.add-date').value).toBe('2025-06-30');
    // ...and 00:30 on 1 July (23:30 UTC on 30 June) at the add.
    vi.setSystemTime(Date.UTC(2025, 5, 30, 23, 30));
    addUnits('250');
    expect(stored('sov')[0].date).toBe('2025-07-01');
  });

  it('adds custom units only with grams, and switching tabs resets the type and grams', () => {
    renderUnlocked();
    fireEvent.click(tab('silver'));
    const select = q('.add-row select') as HTMLSelectElement;
    expect(select.value).toBe('britannia');
    expect([...select.options].map((o) => o.textContent)).toEqual(['1oz Britannia', '10oz Bar', '1kg Bar', 'Custom']);
    fireEvent.change(select, { target: { value: 'custom' } });
    expect(q('.settings-note')?.textContent).toMatch(/^When entering custom coins/);
    const grams = q('.add-row [placeholder="g fine"]') as HTMLInputElement;
    expect(grams.title).toMatch(/^When entering custom coins/);

    fireEvent.change(field('[placeholder="£ paid"]'), { target: { value: '40' } });
    fireEvent.keyDown(field('[placeholder="£ paid"]'), { key: 'Enter' });
    expect(stored('silver')).toEqual([]);
    expect(field('[placeholder="£ paid"]').value).toBe('40');

    fireEvent.change(grams, { target: { value: '62.2' } });
    fireEvent.keyDown(field('.add-source'), { key: 'Enter' });
    expect(stored('silver')).toMatchObject([{ price: 40, type: 'custom', grams: 62.2 }]);
    expect(text('.ledger-item .li-label')).toBe('Custom (62.2g) · 62.20g');
    // Type and grams stay after an add.
    expect((q('.add-row select') as HTMLSelectElement).value).toBe('custom');
    expect((q('.add-row [placeholder="g fine"]') as HTMLInputElement).value).toBe('62.2');

    fireEvent.click(tab('goldOther'));
    expect((q('.add-row select') as HTMLSelectElement).value).toBe('full');
    expect(q('.add-row [placeholder="g fine"]')).toBeNull();
    fireEvent.change(q('.add-row select')!, { target: { value: 'custom' } });
    expect((q('.add-row [placeholder="g fine"]') as HTMLInputElement).value).toBe('');
  });

  it('says why a quantity beyond the bound adds nothing', () => {
    renderUnlocked();
    addUnits('250', { quantity: '100000' });
    expect(stored('sov')).toEqual([]);
    expect(text('.add-row + .pin-error')).toMatch(/^At most 1000 units/);
    addUnits('250', { quantity: '2' });
    expect(q('.add-row + .pin-error')).toBeNull();
    expect(stored('sov')).toHaveLength(2);
  });

  it('writes "—" while a price is unknown and hides the percentage', () => {
    seed('sov', [{ price: 300 }]);
    seed('silver', [{ type: 'britannia', price: 20 }]);
    renderUnlocked({ goldPerG: 80, silverPerG: null });
    expect(qa('.holding-summary > span').map((s) => s.textContent)).toEqual(['Cost £320.00', 'Intr. —']);
    expect(text('.ledger-totals')).toBe('7.32g fine · cost £300.00 · intr. £585.79');
    fireEvent.click(tab('silver'));
    expect(text('.ledger-totals')).toBe('31.10g fine · cost £20.00 · intr. —');
    fireEvent.click(tab('all'));
    expect(text('.ledger-totals')).toBe('7.32g gold · 31.10g silver · cost £320.00 · intr. —');
    expect(q('.add-row')).toBeNull();
    expect(text('.settings-note')).toMatch(/^Everything you hold, in one list/);
  });

  it('lists a stored half Britannia and an item of an unknown type, odd fields and all', () => {
    seed('goldOther', [
      { type: 'half', price: 900, date: '2024-02-03' },
      { type: 'odd', price: 10, date: 7, source: { not: 'text' } },
    ]);
    renderUnlocked();
    fireEvent.click(tab('goldOther'));
    expect(qa('.ledger-item .li-label').map((l) => l.textContent)).toEqual(['½ Britannia · 15.60g', 'odd · 0.00g']);
    expect(q('.ledger-item:last-child .li-source')?.getAttribute('title')).toBe('Who you bought this from');
  });

  it('toggles the sort order, stores it, and shows the bar only with two rows or more', () => {
    seed('sov', [
      { price: 300, date: '2024-01-01' },
      { price: 100, date: '2025-01-01' },
      { price: 200, date: '2023-01-01' },
    ]);
    seed('goldOther', [{ type: 'full', price: 2000 }]);
    renderUnlocked();
    const prices = () => qa('.ledger-item .li-price').map((p) => p.textContent);
    const sortButtons = () => qa('.ledger-sort-btn').map((b) => `${b.textContent}${b.classList.contains('ledger-sort-on') ? '*' : ''}`);
    expect(sortButtons()).toEqual(['Date ↓*', 'Cost']);
    expect(prices()).toEqual(['£100.00', '£300.00', '£200.00']);

    fireEvent.click(screen.getByTitle('Sort by price paid — click again to reverse'));
    expect(sortButtons()).toEqual(['Date', 'Cost ↓*']);
    expect(prices()).toEqual(['£300.00', '£200.00', '£100.00']);
    expect(JSON.parse(storage.getItem(ledgerSortStorageKey)!)).toEqual({ key: 'cost', dir: 'desc' });
    fireEvent.click(screen.getByTitle('Sort by price paid — click again to reverse'));
    expect(sortButtons()).toEqual(['Date', 'Cost ↑*']);
    expect(JSON.parse(storage.getItem(ledgerSortStorageKey)!)).toEqual({ key: 'cost', dir: 'asc' });

    // One sort order for every tab; the "All" list mixes the ledgers.
    fireEvent.click(tab('all'));
    expect(prices()).toEqual(['£100.00', '£200.00', '£300.00', '£2,000.00']);
    fireEvent.click(tab('goldOther'));
    expect(q('.ledger-sort')).toBeNull();
  });

  it('commits a source edit on blur and on Enter, as typed', () => {
    seed('sov', [
      { source: 'A', date: '2025-02-01' },
      { source: '', date: '2025-01-01' },
    ]);
    renderUnlocked();
    const [first, second] = qa('.ledger-item .li-source') as HTMLInputElement[];
    fireEvent.focus(first);
    fireEvent.change(first, { target: { value: 'Baird ' } });
    expect(first.value).toBe('Baird ');
    expect(stored('sov').map((i) => i.source)).toEqual(['A', '']);
    fireEvent.blur(first);
    expect(stored('sov').map((i) => i.source)).toEqual(['Baird ', '']);

    fireEvent.change(second, { target: { value: 'Chards' } });
    fireEvent.keyDown(second, { key: 'Enter' });
    expect(stored('sov').map((i) => i.source)).toEqual(['Baird ', 'Chards']);
    expect(second.value).toBe('Chards');
    expect(second.title).toBe('From Chards');
  });

  it('stores a dealer as it is typed, while the field keeps the focus', () => {
    vi.useFakeTimers({ toFake: ['setTimeout', 'clearTimeout'] });
    seed('sov', [{ source: 'A' }]);
    renderUnlocked();
    const source = q('.ledger-item .li-source') as HTMLInputElement;
    act(() => source.focus());
    fireEvent.change(source, { target: { value: 'Bai' } });
    fireEvent.change(source, { target: { value: 'Baird' } });
    act(() => {
      vi.advanceTimersByTime(sourceWriteDelayMs);
    });
    expect(stored('sov')[0].source).toBe('Baird');
    expect(source.value).toBe('Baird');
    expect(document.activeElement).toBe(source);
  });

  it.each([
    ['pagehide', () => window.dispatchEvent(new Event('pagehide'))],
    ['beforeunload', () => window.dispatchEvent(new Event('beforeunload'))],
    [
      'the page being hidden',
      () => {
        vi.spyOn(document, 'visibilityState', 'get').mockReturnValue('hidden');
        document.dispatchEvent(new Event('visibilitychange'));
      },
    ],
  ])('stores a dealer still being typed at once on %s', (_, leave) => {
    seed('sov', [{ source: 'A' }]);
    renderUnlocked();
    const source = q('.ledger-item .li-source') as HTMLInputElement;
    fireEvent.focus(source);
    fireEvent.change(source, { target: { value: 'Chards' } });
    act(leave);
    expect(stored('sov')[0].source).toBe('Chards');
    vi.restoreAllMocks();
  });

  it('draws a long list a window at a time as it scrolls, and keeps an edit scrolled away', () => {
    seed(
      'sov',
      Array.from({ length: 500 }, (_, i) => ({ price: i + 1 })),
    );
    renderUnlocked();
    fireEvent.click(screen.getByTitle('Sort by price paid — click again to reverse'));
    fireEvent.click(screen.getByTitle('Sort by price paid — click again to reverse'));
    const list = q('.ledger-list')!;
    const drawn = () => qa('.ledger-item .li-price').map((p) => p.textContent);
    expect(drawn()[0]).toBe('£1.00');
    expect(drawn().length).toBeLessThan(40);
    // Nothing stands in above the first line; the rest below stand in at their height.
    expect(list.firstElementChild?.className).toBe('ledger-item');
    expect(parseFloat((list.lastElementChild as HTMLElement).style.height)).toBeGreaterThan(400 * 20);

    const firstSource = q('.ledger-item .li-source') as HTMLInputElement;
    fireEvent.focus(firstSource);
    fireEvent.change(firstSource, { target: { value: 'Scrolled' } });
    list.scrollTop = 250 * 25;
    fireEvent.scroll(list);
    expect(drawn()).toContain('£251.00');
    expect(drawn()).not.toContain('£1.00');
    expect(stored('sov')[0].source).toBe('Scrolled');

    fireEvent.click(within(qa('.ledger-item').find((l) => l.textContent?.includes('£251.00'))!).getByTitle('Delete'));
    expect(stored('sov')).toHaveLength(499);
    expect(stored('sov').some((i) => i.price === 251)).toBe(false);
  });

  it('deletes one item at once, the last one too', () => {
    seed('sov', [{ price: 1 }, { price: 2 }]);
    renderUnlocked();
    fireEvent.click(within(qa('.ledger-item')[0]).getByTitle('Delete'));
    expect(stored('sov').map((i) => i.price)).toEqual([1]);
    fireEvent.click(screen.getByTitle('Delete'));
    expect(stored('sov')).toEqual([]);
    expect(text('.ledger-list .pending')).toBe('No items yet');
    expect(text('.stack-graph-empty')).toBe('Add holdings to build a stack');
    expect(tab('all').textContent).toBe('All (0)');
  });

  it('draws the stack of all three ledgers whatever the tab, with counts and tooltips', () => {
    seed('silver', [...Array.from({ length: 60 }, () => ({ type: 'britannia' })), { type: 'bar1kg' }, { type: 'bar10oz' }]);
    seed('sov', [{}]);
    renderUnlocked();
    const svg = q('.stack-graph-svg')!;
    expect(svg.getAttribute('role')).toBe('img');
    expect(svg.getAttribute('aria-label')).toBe('Your holdings, stacked by type');
    const columns = qa('.stack-graph-svg g');
    expect(columns.map((g) => g.querySelector('title')?.textContent)).toEqual([
      '60 × Silver Britannia',
      '2 × Silver bar',
      '1 × Gold sovereign',
    ]);
    expect(columns.map((g) => g.querySelectorAll('rect').length)).toEqual([52, 2, 1]);
    expect(qa('.stack-count').map((t) => t.textContent)).toEqual(['60', '2', '1']);
    expect(columns[0].querySelector('rect')?.getAttribute('fill')).toBe('url(#coinSilverEdge)');
    expect(columns[2].querySelector('rect')?.getAttribute('stroke')).toBe('#6d5010');
  });

  it('says when a ledger change could not be stored and keeps it in memory', () => {
    renderUnlocked();
    storage.failWrites = true;
    addUnits('250');
    expect(text('.ledger-head + .pin-error')).toBe(recordNotKeptMessage);
    expect(qa('.ledger-item')).toHaveLength(1);
    expect(storage.getItem(ledgerStorageKeys.sov)).toBeNull();
    // A later write that is kept brings storage level again.
    storage.failWrites = false;
    fireEvent.click(screen.getByTitle('Delete'));
    expect(q('.ledger-head + .pin-error')).toBeNull();
  });

  it('leaves the places of its other features empty until they are given', () => {
    renderUnlocked();
    expect(qa('.ledger-head .header-buttons button').map((b) => b.textContent)).toEqual(['🔒']);
    expect(qa('.holding-graphs > *').map((c) => c.className)).toEqual(['stack-graph']);
  });

  it('takes a whole set of ledgers from its extras with ids made unique, and saves all three', () => {
    let card: HoldingsCard | undefined;
    const useExtras = (c: HoldingsCard) => {
      card = c;
      return {};
    };
    renderUnlocked({ useExtras });
    const twin = { id: 7, date: '2025-01-01', price: 5, type: 'full', grams: null, source: '' };
    let kept = false;
    act(() => {
      kept = card!.replaceLedgers({ sov: [], goldOther: [twin, { ...twin, price: 6 }], silver: [] });
    });
    expect(kept).toBe(true);
    expect(stored('goldOther').map((i) => [i.id, i.price])).toEqual([
      [7, 5],
      [1, 6],
    ]);
    expect(storage.getItem(ledgerStorageKeys.sov)).toBe('[]');
    expect(tab('goldOther').textContent).toContain('Gold Other (2)');
    storage.failWrites = true;
    act(() => {
      kept = card!.replaceLedgers({ sov: [], goldOther: [], silver: [] });
    });
    expect(kept).toBe(false);
    expect(text('.ledger-head + .pin-error')).toBe(recordNotKeptMessage);
  });

  it('puts what the extras hook gives in its places, locked and unlocked', () => {
    const useExtras = vi.fn(() => ({
      locked: <p className="x-locked" />,
      headButtons: <button type="button">⬇</button>,
      belowHead: <p className="x-below" />,
      weeklyGraph: <div className="metric-graph" />,
    }));
    render(<MetalHoldingCard {...props({ useExtras })} />);
    expect(q('.pin-row ~ .x-locked')).not.toBeNull();
    submitPinText('1234');
    expect(qa('.ledger-head .header-buttons button').map((b) => b.textContent)).toEqual(['⬇', '🔒']);
    expect(q('.ledger-head ~ .x-below')).not.toBeNull();
    expect(qa('.holding-graphs > *').map((c) => c.className)).toEqual(['metric-graph', 'stack-graph']);
    expect(useExtras).toHaveBeenLastCalledWith(expect.objectContaining({ itemCount: 0, overallPct: null, pinSet: true }));
  });
});
