// @vitest-environment jsdom
import { describe, expect, it } from 'vitest';
import {
  formatSignedPct,
  loadSessionOpens,
  sessionChangePct,
  sessionOpenFor,
  sessionOpenKey,
  sessionTitle,
  sessionTrend,
} from './session-open';
import { localDateKey } from '../shared/dates';

const at = (y: number, m: number, d: number, h: number, min = 0) => new Date(y, m - 1, d, h, min).getTime();
const stored = () => JSON.parse(localStorage.getItem(sessionOpenKey) ?? 'null');
const gbp = (n: number) => `£${n.toFixed(2)}`;
const eur = (n: number) => `€${n.toFixed(2)}`;

describe('localDateKey', () => {
  it('writes the local date with two-digit month and day', () => {
    expect(localDateKey(at(2025, 3, 5, 0, 30))).toBe('2025-03-05');
    // 23:30 UTC on 30 June is already 1 July in London.
    expect(localDateKey(Date.UTC(2025, 5, 30, 23, 30))).toBe('2025-07-01');
  });
});

describe('sessionOpenFor', () => {
  it('keeps the first reading of the day and its time', () => {
    const first = sessionOpenFor('gold', 51.44, at(2025, 3, 5, 8, 5));
    const later = sessionOpenFor('gold', 51.0, at(2025, 3, 5, 15, 0));
    expect(later).toEqual(first);
    expect(first).toEqual({ day: '2025-03-05', gbpPerG: 51.44, at: at(2025, 3, 5, 8, 5) });
  });

  it('replaces yesterday with today, leaving the other metal alone', () => {
    sessionOpenFor('gold', 50, at(2025, 3, 4, 9));
    sessionOpenFor('silver', 0.8, at(2025, 3, 4, 9));
    const today = sessionOpenFor('gold', 52, at(2025, 3, 5, 0, 2));
    expect(today.gbpPerG).toBe(52);
    expect(sessionChangePct(52, today)).toBe(0);
    expect(stored()).toEqual({ gold: today, silver: { day: '2025-03-04', gbpPerG: 0.8, at: at(2025, 3, 4, 9) } });
  });

  it.each([
    ['a zero reading', { day: '2025-03-05', gbpPerG: 0, at: 1 }],
    ['a text time', { day: '2025-03-05', gbpPerG: 51, at: '08:00' }],
    ['a time no date can hold', { day: '2025-03-05', gbpPerG: 51, at: 1e300 }],
    ['a text price', { day: '2025-03-05', gbpPerG: '51', at: 1 }],
    ['no day', { gbpPerG: 51, at: 1 }],
  ])('ignores and overwrites %s', (_name, entry) => {
    localStorage.setItem(sessionOpenKey, JSON.stringify({ gold: entry, silver: entry }));
    expect(loadSessionOpens()).toEqual({});
    const now = at(2025, 3, 5, 10);
    expect(sessionOpenFor('gold', 51.2, now)).toEqual({ day: '2025-03-05', gbpPerG: 51.2, at: now });
    // The failed silver member is dropped on write.
    expect(stored()).toEqual({ gold: { day: '2025-03-05', gbpPerG: 51.2, at: now } });
  });

  it('reads bad JSON and non-objects as nothing stored', () => {
    localStorage.setItem(sessionOpenKey, '{oops');
    expect(loadSessionOpens()).toEqual({});
    localStorage.setItem(sessionOpenKey, '[1,2]');
    expect(loadSessionOpens()).toEqual({});
  });
});

describe('trend and change', () => {
  const open = { day: '2025-03-05', gbpPerG: 51.44, at: at(2025, 3, 5, 8, 5) };

  it('compares pounds per gram with the first reading', () => {
    expect(sessionTrend(51.0, open)).toBe('down');
    expect(sessionTrend(52, open)).toBe('up');
    expect(sessionTrend(51.44, open)).toBe('flat');
    expect(sessionTrend(51, null)).toBe('flat');
    expect(formatSignedPct(sessionChangePct(51.0, open)!)).toBe('\u22120.86%');
    expect(sessionChangePct(51, null)).toBeNull();
    expect(sessionChangePct(51, { ...open, gbpPerG: 0 })).toBeNull();
  });

  it.each([
    [0, '+0.00%'],
    [-0.004, '\u22120.00%'],
    [12.345, '+12.35%'],
  ])('formatSignedPct(%f) reads %s', (value, text) => {
    expect(formatSignedPct(value)).toBe(text);
  });

  it.each([
    ['down', open, 1.17, "Fallen within today's session — today's first reading was €60.18 /g at 08:05"],
    ['up', open, 1.17, "Risen within today's session — today's first reading was €60.18 /g at 08:05"],
    ['flat', null, 1.17, 'Unchanged so far today'],
    // Without the pound rate the first reading stays in pounds.
    ['flat', open, null, "Unchanged so far today — today's first reading was £51.44 /g at 08:05"],
  ] as const)('title for %s', (trend, entry, appPerGbp, text) => {
    expect(sessionTitle(trend, entry, appPerGbp, eur, gbp)).toBe(text);
  });
});
