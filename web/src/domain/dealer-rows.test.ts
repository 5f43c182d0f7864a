import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { type MemoryStorage, useMemoryStorage } from '../testing/memory-storage';
import { subscribeRecordNotKept } from '../shared/storage';
import {
  addDealerRow,
  alarmState,
  applyAutoFavourite,
  applyDealerPrice,
  completeDealerUrl,
  dealerFineGrams,
  dealerTypeLabel,
  dismissAlarm,
  favouriteDealer,
  isAlarmActive,
  loadDealerRows,
  normaliseDealerRows,
  premiumPct,
  saveDealerRows,
  setAlarmTarget,
  toggleFavourite,
  type AddDealerForm,
  type DealerPrice,
  type DealerRow,
} from './dealer-rows';
import { dealerRow } from '../testing/dealer-row';

const row = dealerRow;
const priced = (gbp: number, at = 1000): DealerPrice => ({ gbp, at, method: 'jsonld' });
const form = (over: Partial<AddDealerForm> = {}): AddDealerForm => ({
  label: 'Bar',
  url: 'shop.example/bar',
  metal: 'silver',
  type: 'bar1kg',
  grams: '',
  ...over,
});

let storage: MemoryStorage;
beforeEach(() => {
  storage = useMemoryStorage();
});
afterEach(() => vi.unstubAllGlobals());

describe('stored rows', () => {
  it('normalises messy stored data', () => {
    const rows = normaliseDealerRows([
      {
        id: 1,
        label: 'a',
        url: 'u',
        metal: 'gold',
        type: 'sov',
        price: { gbp: 450, at: 5, method: 'web', extra: 1 },
        fav: true,
        note: 'kept',
      },
      { id: 2, label: 'b', url: 'u', metal: 'platinum', type: 'full' },
      { id: '3', label: 'c', url: 'u', metal: 'gold', type: 'sov' },
      { id: 4, label: 'd', url: 'u', metal: 'silver', type: 'maple', price: { gbp: 30, at: 1, method: 'guess' }, alertGbp: 0, fav: 'yes' },
      { id: 5, label: 'e', url: 'u', metal: 'silver', type: 'bar1kg', price: { gbp: 0, at: 1, method: 'ai' }, alertGbp: -4 },
      {
        id: 6,
        label: 'f',
        url: 'u',
        metal: 'gold',
        type: 'full',
        price: { gbp: 9, at: '1', method: 'ai' },
        alertGbp: '400',
        alertDismissed: 1,
      },
      { id: 7, label: 'g', url: 'u', metal: 'gold', type: 'sov', price: { gbp: 450, at: 8.64e15 + 1, method: 'web' } },
      null,
      'row',
    ]);
    expect(rows.map((r) => r.id)).toEqual([1, 4, 5, 6, 7]);
    expect(rows[0]).toMatchObject({ price: { gbp: 450, at: 5, method: 'web' }, fav: true, note: 'kept' });
    expect(rows[0].price).not.toHaveProperty('extra');
    for (const r of rows.slice(1)) {
      expect(r).toMatchObject({ price: null, alertGbp: null, alertDismissed: false, fav: false });
    }
    // An unknown type stays, labelled with its id and no fine metal, so no premium.
    expect(dealerTypeLabel(rows[1])).toBe('maple');
    expect(dealerFineGrams(rows[1])).toBe(0);
    expect(premiumPct(30, dealerFineGrams(rows[1]), 0.8)).toBeNull();
    expect(normaliseDealerRows({ rows: [] })).toEqual([]);
  });

  it('loads with a favourite per metal, writes nothing back, and reports a refused save', () => {
    const stored = JSON.stringify([
      row({ id: 1, price: priced(500) }),
      row({ id: 2, price: priced(480) }),
      row({ id: 3, metal: 'silver', type: 'britannia' }),
    ]);
    storage.setItem('merovale-dealers-v1', stored);
    const rows = loadDealerRows();
    expect(rows.map((r) => r.fav)).toEqual([false, true, true]);
    expect(storage.getItem('merovale-dealers-v1')).toBe(stored);

    storage.setItem('merovale-dealers-v1', 'not json');
    expect(loadDealerRows()).toEqual([]);

    const heard: string[] = [];
    const stop = subscribeRecordNotKept((key) => heard.push(key));
    storage.failWrites = true;
    expect(saveDealerRows(rows)).toBe(false);
    stop();
    expect(heard).toEqual(['merovale-dealers-v1']);
    expect(storage.getItem('merovale-dealers-v1')).toBe('not json');
  });
});

describe('adding', () => {
  it.each([
    ['shop.example/p', 'https://shop.example/p'],
    ['  HTTP://Shop.example/p ', 'https://Shop.example/p'],
    ['https://shop.example/p', 'https://shop.example/p'],
    ['HTTPS://shop.example/p', 'HTTPS://shop.example/p'],
    ['http://localhost:8080/p', 'http://localhost:8080/p'],
    ['http://LOCALHOST/p', 'http://LOCALHOST/p'],
    ['http://127.0.0.1/p', 'http://127.0.0.1/p'],
    ['http://localhost.evil.example/p', 'https://localhost.evil.example/p'],
    ['http://127.0.0.1.evil.example/', 'https://127.0.0.1.evil.example/'],
    ['ftp://shop.example/p', 'https://ftp://shop.example/p'],
  ])('completes %j as %j', (typed, stored) => {
    expect(completeDealerUrl(typed)).toBe(stored);
  });

  it.each([
    ['a blank label', { label: '  ' }],
    ['a blank URL', { url: ' ' }],
    ['custom grams "0"', { type: 'custom', grams: '0' }],
    ['custom grams "-2"', { type: 'custom', grams: '-2' }],
    ['custom grams ""', { type: 'custom', grams: '' }],
  ])('adds nothing for %s', (_what, over) => {
    const rows: DealerRow[] = [];
    expect(addDealerRow(rows, form(over), 5)).toBe(rows);
  });

  it('appends a complete new row; a fixed type ignores the grams text', () => {
    const rows = addDealerRow([], form({ label: ' Sov ', metal: 'gold', type: 'sov', grams: '99' }), 5);
    expect(rows).toEqual([
      {
        id: 5,
        label: 'Sov',
        url: 'https://shop.example/bar',
        metal: 'gold',
        type: 'sov',
        grams: null,
        price: null,
        alertGbp: null,
        alertDismissed: false,
        fav: false,
      },
    ]);
    const custom = addDealerRow(rows, form({ type: 'custom', grams: '62.2g' }), 5);
    expect(custom[1]).toMatchObject({ id: 6, grams: 62.2 });
    expect(dealerTypeLabel(custom[1])).toBe('Custom (62.2g)');
  });
});

describe('the preferred dealer', () => {
  it('stars the first row of a metal and never moves the star to a cheaper later row', () => {
    let rows = applyAutoFavourite(addDealerRow([], form({ metal: 'gold', type: 'sov' }), 1));
    rows = applyAutoFavourite(addDealerRow(rows, form({ metal: 'gold', type: 'sov' }), 2));
    rows = rows.map((r) => applyDealerPrice(r, priced(r.id === 1 ? 500 : 400)));
    expect(applyAutoFavourite(rows).map((r) => r.fav)).toEqual([true, false]);
  });

  it('gives a metal without a favourite its cheapest row, the earlier on a tie', () => {
    const gold = [row({ id: 1, price: priced(500) }), row({ id: 2, price: priced(480) }), row({ id: 3, price: priced(480) })];
    expect(applyAutoFavourite(gold).map((r) => r.fav)).toEqual([false, true, false]);
    const unpriced = [row({ id: 1 }), row({ id: 2 })];
    expect(applyAutoFavourite(unpriced).map((r) => r.fav)).toEqual([true, false]);
    const settled = [row({ id: 1, fav: true })];
    expect(applyAutoFavourite(settled)).toBe(settled);
  });

  it('un-starring hands the star to the cheapest row, which may be the same one', () => {
    const rows = [row({ id: 1, price: priced(500), fav: true }), row({ id: 2, price: priced(480) })];
    expect(applyAutoFavourite(toggleFavourite(rows, 1)).map((r) => r.fav)).toEqual([false, true]);
    const cheapest = [row({ id: 1, price: priced(500) }), row({ id: 2, price: priced(480), fav: true })];
    expect(applyAutoFavourite(toggleFavourite(cheapest, 2)).map((r) => r.fav)).toEqual([false, true]);
  });

  it('starring clears the other stars of its metal only', () => {
    const rows = [
      row({ id: 1, fav: true }),
      row({ id: 2, fav: true }),
      row({ id: 3, metal: 'silver', type: 'britannia', fav: true }),
      row({ id: 4, metal: 'silver', type: 'britannia' }),
    ];
    expect(favouriteDealer(rows, 'gold')?.id).toBe(1);
    expect(toggleFavourite(rows, 4).map((r) => r.fav)).toEqual([true, true, false, true]);
    expect(toggleFavourite(rows, 99)).toBe(rows);
    expect(favouriteDealer([row({ id: 3, metal: 'silver' })], 'gold')).toBeUndefined();
  });
});

describe('premium and alarm', () => {
  it.each([
    [450, 7.3224, 55, 11.74],
    [402.732, 7.3224, 55, 0],
    [30, 31.1034768, 1, -3.55],
    [450, 7.3224, null, null],
    [450, 0, 55, null],
  ])('premium of £%s for %s g at £%s/g is %s %%', (gbp, grams, perG, pct) => {
    const got = premiumPct(gbp, grams, perG);
    if (pct === null) expect(got).toBeNull();
    else expect(got).toBeCloseTo(pct, 2);
  });

  it('fires at the target, stays silent once dismissed and re-arms only above it', () => {
    let r = setAlarmTarget(row({}), 400);
    expect(alarmState(r)).toBe('armed');
    r = applyDealerPrice(r, priced(400));
    expect([alarmState(r), isAlarmActive(r)]).toEqual(['active', true]);
    r = applyDealerPrice(dismissAlarm(r), priced(400));
    expect(alarmState(r)).toBe('dismissed');
    r = applyDealerPrice(r, priced(400.01));
    expect(alarmState(r)).toBe('armed');
    r = applyDealerPrice(r, priced(399));
    expect(alarmState(r)).toBe('active');
    expect(alarmState(setAlarmTarget(dismissAlarm(r), 350))).toBe('armed');
    expect(isAlarmActive(setAlarmTarget(row({}), 1000))).toBe(false);
    expect(setAlarmTarget(r, 0)).toBe(r);
  });
});
