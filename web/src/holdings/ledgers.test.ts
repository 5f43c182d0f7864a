import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { type MemoryStorage, useMemoryStorage } from '../testing/memory-storage';
import { subscribeRecordNotKept } from '../shared/storage';
import { goldOtherCoinTypes, silverCoinTypes } from '../domain/coin-types';
import { addHoldingUnits, deleteHoldingItem, editItemSource, tooManyUnitsMessage, type AddUnitsForm } from './ledger-edits';
import { ledgerRows, toggleLedgerSort } from './ledger-order';
import { loadLedgerSort, readLedger, saveLedger } from './ledger-store';
import { holdingsTotals, ledgerTotals, overallMetricPct, type LedgerTotals } from './ledger-totals';
import { itemFineGrams, itemTypeLabel, type HoldingItem, type Ledgers } from './ledgers';
import { formatUkDate } from '../shared/dates';

const empty: Ledgers = { sov: [], goldOther: [], silver: [] };
const form = (over: Partial<AddUnitsForm> = {}): AddUnitsForm => ({
  date: '2025-03-01',
  price: '250',
  quantity: '1',
  type: 'full',
  grams: '',
  source: '',
  ...over,
});
const item = (over: Partial<HoldingItem>): HoldingItem => ({
  id: 1,
  date: '2025-01-01',
  price: 100,
  type: 'full',
  grams: null,
  source: '',
  ...over,
});

let storage: MemoryStorage;
beforeEach(() => {
  storage = useMemoryStorage();
});
afterEach(() => vi.unstubAllGlobals());

describe('fine grams and labels', () => {
  it.each([
    ['goldOther', 'full', null, 31.1035, 'Britannia'],
    ['goldOther', 'half', null, 15.6, '½ Britannia'],
    ['goldOther', 'custom', 31.1, 31.1, 'Custom (31.1g)'],
    ['goldOther', 'custom', null, 0, 'Custom (0g)'],
    ['goldOther', 'custom', 0, 0, 'Custom (0g)'],
    ['goldOther', 'krugerrand', null, 0, 'krugerrand'],
    ['goldOther', 'toString', null, 0, 'toString'],
    ['silver', 'britannia', null, 31.1034768, '1oz Britannia'],
    ['silver', 'bar10oz', null, 311.034768, '10oz Bar'],
    ['silver', 'bar1kg', null, 1000, '1kg Bar'],
    ['silver', 'custom', 1000, 1000, 'Custom (1000g)'],
  ] as const)('%s %s (grams %s) counts %s g, labelled %s', (ledger, type, grams, fine, label) => {
    const table = ledger === 'goldOther' ? goldOtherCoinTypes : silverCoinTypes;
    const it = item({ type, grams });
    expect(itemFineGrams(it, table)).toBe(fine);
    expect(itemTypeLabel(it, table)).toBe(label);
  });

  it('counts every sovereign 7.3224 g whatever its stored type', () => {
    const totals = ledgerTotals('sov', [item({ type: 'sov' }), item({ id: 2, type: 'full' })], 50);
    expect(totals.fineGrams).toBeCloseTo(14.6448, 10);
    expect(totals.intrinsicGbp).toBeCloseTo(732.24, 8);
  });

  it.each([
    ['2025-03-07', '07/03/2025'],
    ['', ''],
    ['not a date', 'not a date'],
  ])('formats %j as %j', (date, shown) => {
    expect(formatUkDate(date)).toBe(shown);
  });
});

describe('adding units', () => {
  const T = Date.UTC(2025, 2, 1, 12);

  it('adds one sovereign per unit with consecutive ids and the sovereign field order', () => {
    const out = addHoldingUnits(empty, 'sov', form({ quantity: '3', source: '  Chards ' }), T);
    expect(out.kind).toBe('added');
    if (out.kind !== 'added') return;
    expect(out.ledgers.sov.map((u) => u.id)).toEqual([T, T + 1, T + 2]);
    expect(Object.keys(out.ledgers.sov[0])).toEqual(['id', 'date', 'price', 'type', 'source']);
    expect(out.ledgers.sov[2]).toEqual({ id: T + 2, date: '2025-03-01', price: 250, type: 'sov', source: 'Chards' });
    expect(empty.sov).toEqual([]);
  });

  it.each([
    ['0', 1],
    ['-3', 1],
    ['', 1],
    ['abc', 1],
    ['NaN', 1],
    ['2.9', 2],
    ['1000', 1000],
  ])('quantity %j adds %i units', (quantity, count) => {
    const out = addHoldingUnits(empty, 'silver', form({ quantity, type: 'britannia' }), T);
    expect(out.kind === 'added' && out.ledgers.silver.length).toBe(count);
  });

  it.each(['1001', '10000000', 'Infinity', '1e400'])('refuses quantity %j with a message instead of adding', (quantity) => {
    expect(addHoldingUnits(empty, 'sov', form({ quantity }), T)).toEqual({ kind: 'refused', message: tooManyUnitsMessage });
  });

  it.each([
    ['price', { price: '0' }],
    ['price', { price: '' }],
    ['price', { price: 'abc' }],
    ['custom grams', { type: 'custom', grams: '' }],
    ['custom grams', { type: 'custom', grams: '0' }],
    ['custom grams', { type: 'custom', grams: '-2' }],
  ])('silently refuses an unusable %s (%j)', (_what, over) => {
    expect(addHoldingUnits(empty, 'goldOther', form(over), T)).toEqual({ kind: 'refused', message: null });
  });

  it('keeps custom grams, sets null grams for fixed types, in the ledger field order', () => {
    let out = addHoldingUnits(empty, 'silver', form({ type: 'custom', grams: '62.2' }), T);
    expect(out.kind === 'added' && out.units[0].grams).toBe(62.2);
    out = addHoldingUnits(empty, 'silver', form({ type: 'bar1kg', grams: '5' }), T);
    if (out.kind !== 'added') throw new Error('not added');
    expect(Object.keys(out.units[0])).toEqual(['id', 'date', 'price', 'type', 'grams', 'source']);
    expect(out.units[0].grams).toBeNull();
    expect(itemFineGrams(out.units[0], silverCoinTypes)).toBe(1000);
  });

  it.each([
    ['an emptied date, after local midnight in summer', '', Date.UTC(2025, 5, 30, 23, 30), '2025-07-01'],
    ['a blank date, in winter', '  ', Date.UTC(2025, 0, 31, 23, 30), '2025-01-31'],
  ])('takes the local date for %s', (_, date, now, local) => {
    // 23:30 UTC on 30 June is already 1 July in London; in January the two agree.
    const out = addHoldingUnits(empty, 'sov', form({ date }), now);
    expect(out.kind === 'added' && out.units[0].date).toBe(local);
  });

  it('never reuses an id when two adds come within the first one’s quantity of milliseconds', () => {
    const first = addHoldingUnits(empty, 'sov', form({ quantity: '3' }), T);
    if (first.kind !== 'added') throw new Error('not added');
    const second = addHoldingUnits(first.ledgers, 'sov', form({ quantity: '2' }), T + 1);
    if (second.kind !== 'added') throw new Error('not added');
    const ids = second.ledgers.sov.map((u) => u.id);
    expect(new Set(ids).size).toBe(5);
    expect(ids.slice(3)).toEqual([T + 3, T + 4]);
  });
});

describe('loading, saving, deleting and editing', () => {
  it.each([
    ['missing', undefined],
    ['empty', ''],
    ['not JSON', '[{'],
    ['not an array', '{"id":1,"price":2}'],
  ])('reads a %s value as an empty ledger', (_what, text) => {
    if (text !== undefined) storage.setItem('merovale-silver-items-v1', text);
    expect(readLedger('silver').items).toEqual([]);
  });

  it('keeps valid items unchanged, drops the rest and renumbers duplicate ids', () => {
    storage.setItem(
      'merovale-goldother-items-v1',
      JSON.stringify([
        { id: 7, date: '2024-01-01', price: 10, type: 'full', grams: null, source: 'a', note: 'kept' },
        { id: '8', price: 10 },
        { id: 9, price: null },
        null,
        { id: 7, date: 5, price: 20, type: ['odd'], source: {} },
        { id: 3, price: 30 },
      ]),
    );
    const items = readLedger('goldOther').items;
    expect(items.map((i) => i.id)).toEqual([7, 1, 3]);
    expect(items[0].note).toBe('kept');
    expect(items[1]).toEqual({ id: 1, date: 5, price: 20, type: ['odd'], source: {} });

    // Deleting or editing one former twin leaves the other alone.
    const ledgers = { ...empty, goldOther: items };
    expect(deleteHoldingItem(ledgers, 'goldOther', 7).goldOther.map((i) => i.price)).toEqual([20, 30]);
    const edited = editItemSource(ledgers, 'goldOther', 1, ' typed ').goldOther;
    expect(edited.map((i) => i.source)).toEqual(['a', ' typed ', undefined]);
    expect(Object.keys(edited[0])).toEqual(['id', 'date', 'price', 'type', 'grams', 'source', 'note']);
    expect(Object.keys(editItemSource(ledgers, 'goldOther', 3, 'x').goldOther[2])).toEqual(['id', 'price', 'source']);
  });

  it('reports a refused write to the caller and to subscribers', () => {
    const heard: string[] = [];
    const stop = subscribeRecordNotKept((key) => heard.push(key));
    expect(saveLedger('sov', [item({})])).toBe(true);
    storage.failWrites = true;
    expect(saveLedger('sov', [])).toBe(false);
    stop();
    expect(saveLedger('goldOther', [])).toBe(false);
    expect(heard).toEqual(['merovale-sov-items-v1']);
    expect(readLedger('sov').items).toHaveLength(1);
  });
});

describe('totals and the overall percentage', () => {
  const totals = (count: number, cost: number, intrinsic: number | null): LedgerTotals => ({
    count,
    costGbp: cost,
    fineGrams: 0,
    intrinsicGbp: intrinsic,
  });

  it('values an empty ledger at 0 when its price is known and unknown when it is not', () => {
    expect(ledgerTotals('silver', [], 0.8)).toEqual({ count: 0, costGbp: 0, fineGrams: 0, intrinsicGbp: 0 });
    expect(ledgerTotals('silver', [], null).intrinsicGbp).toBeNull();
  });

  it('hides the total intrinsic while one price is unknown, even for an empty ledger', () => {
    const gold = ledgerTotals('goldOther', [item({ price: 2000 })], 80);
    expect(gold.intrinsicGbp).toBeCloseTo(2488.28, 8);
    const t = [ledgerTotals('sov', [], 80), gold, ledgerTotals('silver', [], null)];
    expect(holdingsTotals(t)).toEqual({ costGbp: 2000, intrinsicGbp: null });
    expect(overallMetricPct(t)).toBeCloseTo(24.414, 3);
  });

  it.each([
    ['cost 100 + 300, intrinsic 360', [totals(1, 100, 160), totals(1, 300, 200), totals(0, 0, null)], -10],
    ['nothing held', [totals(0, 0, 0), totals(0, 0, 0), totals(0, 0, 0)], null],
    ['held silver without a price', [totals(1, 100, 160), totals(0, 0, 0), totals(2, 50, null)], null],
  ] as const)('%s gives %s', (_what, t, pct) => {
    const got = overallMetricPct(t);
    if (pct === null) expect(got).toBeNull();
    else expect(got).toBeCloseTo(pct, 10);
  });
});

describe('sorting', () => {
  const items = [
    item({ id: 10, date: '2025-02-01', price: 300 }),
    item({ id: 11, date: '2025-02-01', price: 100 }),
    item({ id: 12, date: 'someday', price: 200 }),
    item({ id: 13, date: '2025-05-01', price: 100 }),
  ];
  const ids = (list: readonly HoldingItem[]) => list.map((i) => i.id);

  it.each([
    ['date', 'desc', [13, 11, 10, 12]],
    ['date', 'asc', [12, 10, 11, 13]],
    ['cost', 'desc', [10, 12, 13, 11]],
    ['cost', 'asc', [11, 13, 12, 10]],
  ] as const)('by %s %s', (key, dir, order) => {
    expect(ids(ledgerRows({ ...empty, sov: items }, { key, dir }, 'sov').map((r) => r.item))).toEqual(order);
    expect(ids(items)).toEqual([10, 11, 12, 13]);
  });

  it('lists the "All" tab across ledgers with each row’s ledger', () => {
    const rows = ledgerRows({ sov: [items[0]], goldOther: [items[3]], silver: [items[2]] }, { key: 'cost', dir: 'asc' }, 'all');
    expect(rows.map((r) => [r.ledger, r.item.id])).toEqual([
      ['goldOther', 13],
      ['silver', 12],
      ['sov', 10],
    ]);
  });

  it('toggles the direction of the same key and starts another key descending', () => {
    const byCost = toggleLedgerSort({ key: 'date', dir: 'desc' }, 'cost');
    expect(byCost).toEqual({ key: 'cost', dir: 'desc' });
    expect(toggleLedgerSort(byCost, 'cost')).toEqual({ key: 'cost', dir: 'asc' });
  });

  it.each([
    ['{"key":"cost","dir":"asc"}', { key: 'cost', dir: 'asc' }],
    ['{"key":"price","dir":"asc"}', { key: 'date', dir: 'desc' }],
    ['{"key":"cost","dir":"up"}', { key: 'date', dir: 'desc' }],
    ['"cost"', { key: 'date', dir: 'desc' }],
    ['{', { key: 'date', dir: 'desc' }],
  ])('reads the stored sort %s', (text, order) => {
    storage.setItem('merovale-ledger-sort-v1', text);
    expect(loadLedgerSort()).toEqual(order);
  });
});
