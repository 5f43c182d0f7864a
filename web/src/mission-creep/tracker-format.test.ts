import { describe, expect, it } from 'vitest';
import type { TrackerQuote } from '../domain/symbol-history';
import { formatTrackerChange, formatTrackerPrice, trackerCurrencySymbol } from './tracker-format';

describe('formatTrackerPrice', () => {
  it.each([
    [523.4, 'GBp', '523.40 p · £5.23'],
    [98.7, 'GBp', '98.70 p · £0.99'],
    [0.5, 'GBp', '0.50 p · £0.01'],
    [0.5, 'USD', '$0.5000'],
    [1, 'USD', '$1.00'],
    [0.99999, 'USD', '$1.0000'],
    [12345.678, 'USD', '$12345.68'],
    [-0.25, 'EUR', '€-0.2500'],
    [-3, 'GBP', '£-3.00'],
    [150.5, 'JPY', '¥150.50'],
    [21.3, 'HKD', 'HK$21.30'],
    [95.12, 'CHF', '95.12'],
    [0.012, 'DKK', '0.0120'],
    [7, 'gbp', '7.00'],
  ])('%s in %s reads %s', (price, currency, text) => {
    expect(formatTrackerPrice(price, currency)).toBe(text);
  });

  it.each(['DKK', 'CHF', '', 'toString', 'GBp'])('%j has no symbol', (code) => {
    expect(trackerCurrencySymbol(code)).toBe('');
  });
});

const quote = (price: number, previousClose: number): TrackerQuote => ({
  price,
  previousClose,
  changeAbs: price - previousClose,
  changePct: ((price - previousClose) / previousClose) * 100,
});

describe('formatTrackerChange', () => {
  it.each([
    [quote(120, 118.5), 'USD', '▲ $1.50 (+1.27%)'],
    [quote(50, 49), 'USD', '▲ $1.0000 (+2.04%)'],
    [quote(100, 101), 'USD', '▼ $1.00 (\u22120.99%)'],
    [quote(99.99, 101), 'USD', '▼ $1.0100 (\u22121.00%)'],
    [quote(42, 42), 'EUR', '▲ €0.0000 (+0.00%)'],
    [quote(523.4, 530), 'GBp', '▼ 6.60 p (\u22121.25%)'],
    [quote(5.1, 5), 'GBp', '▲ 0.10 p (+2.00%)'],
    [quote(210, 200), 'CHF', '▲ 10.00 (+5.00%)'],
  ])('%j in %s reads %s', (q, currency, text) => {
    expect(formatTrackerChange(q, currency)).toBe(text);
  });
});
