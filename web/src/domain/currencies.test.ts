import { afterEach, describe, expect, it, vi } from 'vitest';
import {
  currencyForLocales,
  currencyOptions,
  currencySymbol,
  deviceCurrency,
  formatMoney,
  loadCurrencySettings,
  regionCurrencies,
  saveCurrencySettings,
} from './currencies';
import { useMemoryStorage } from '../testing/memory-storage';

afterEach(() => {
  vi.unstubAllGlobals();
});

describe('the lists', () => {
  it('offers 31 currencies, each region mapping to a listed one', () => {
    expect(currencyOptions).toHaveLength(31);
    expect(currencyOptions.slice(0, 3).map((c) => c.code)).toEqual(['USD', 'EUR', 'GBP']);
    expect(currencyOptions.at(-1)).toEqual({ code: 'ZAR', name: 'South African Rand' });
    const codes = new Set(currencyOptions.map((c) => c.code));
    expect(Object.keys(regionCurrencies)).toHaveLength(50);
    for (const code of Object.values(regionCurrencies)) expect(codes.has(code)).toBe(true);
  });
});

describe('deviceCurrency', () => {
  it.each([
    ['en-GB', 'GBP'],
    ['de-AT', 'EUR'],
    ['en', 'USD'],
    ['de', 'EUR'],
    ['ja', 'JPY'],
    ['ar-SA', 'GBP'], // falls through to the locale Intl resolves for the test run, en-GB
  ])('a preferred language %s gives %s', (language, code) => {
    vi.stubGlobal('navigator', { language });
    expect(deviceCurrency()).toBe(code);
  });

  it('without a preferred language the locale Intl resolves decides', () => {
    vi.stubGlobal('navigator', { language: '' });
    expect(new Intl.NumberFormat().resolvedOptions().locale).toBe('en-GB');
    expect(deviceCurrency()).toBe('GBP');
  });

  it.each([
    [['ar-SA'], 'GBP'],
    [['ar-SA', 'fr-CH'], 'CHF'],
    [['en_US.UTF-8'], 'USD'],
    [['xx_NO'], 'NOK'],
    [['not a locale'], 'GBP'],
    [[], 'GBP'],
  ])('candidates %j give %s', (candidates, code) => {
    expect(currencyForLocales(candidates)).toBe(code);
  });
});

describe('currency settings', () => {
  it.each([
    ['nothing stored', null, { app: 'GBP', ounce: 'USD' }],
    ['bad JSON', '{', { app: 'GBP', ounce: 'USD' }],
    ['a list', '["EUR"]', { app: 'GBP', ounce: 'USD' }],
    ['an unlisted ounce code', '{"app":"EUR","ounce":"XAU"}', { app: 'EUR', ounce: 'USD' }],
    ['a number and lower case', '{"app":978,"ounce":"gbp"}', { app: 'GBP', ounce: 'USD' }],
    ['null fields', '{"app":null,"ounce":"JPY"}', { app: 'GBP', ounce: 'JPY' }],
  ])('%s loads as %j', (_, text, expected) => {
    vi.stubGlobal('navigator', { language: 'en-GB' });
    const storage = useMemoryStorage();
    if (text !== null) storage.setItem('merovale-currency-v1', text);
    expect(loadCurrencySettings()).toEqual(expected);
  });

  it('round-trips through storage', () => {
    useMemoryStorage();
    saveCurrencySettings({ app: 'CHF', ounce: 'EUR' });
    expect(loadCurrencySettings()).toEqual({ app: 'CHF', ounce: 'EUR' });
  });
});

describe('money text in a British locale', () => {
  it.each([
    [1234.5, 'GBP', '£1,234.50'],
    [1234.5, 'EUR', '€1,234.50'],
    [1234.5, 'USD', 'US$1,234.50'],
    [1234.5, 'JPY', 'JP¥1,235'],
    [-2.5, 'GBP', '-£2.50'],
    [1234.5, 'GB', '1234.50 GB'],
    [1234.5, '', '1234.50 '],
  ])('formatMoney(%s, %j) reads %s', (amount, code, text) => {
    expect(formatMoney(amount, code)).toBe(text);
  });

  it.each([
    ['GBP', '£'],
    ['USD', 'US$'],
    ['EUR', '€'],
    ['CHF', 'CHF'],
    ['nope', 'nope'],
  ])('currencySymbol(%s) is %s', (code, sign) => {
    expect(currencySymbol(code)).toBe(sign);
  });
});
