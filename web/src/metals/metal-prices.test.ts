import { describe, expect, it } from 'vitest';
import { derivePrices, formatPoundsInApp, ounceFormatter } from './metal-prices';

const gold = { usdPerOz: 2000, updatedAt: null };
const silver = { usdPerOz: 25, updatedAt: null };
const oz = 31.1034768;

describe('derivePrices', () => {
  it('works the per-gram prices out in the app currency and in pounds', () => {
    const p = derivePrices({ gold, silver, fx: { rates: { GBP: 0.8, EUR: 0.92 }, date: '' } }, { app: 'EUR', ounce: 'USD' });
    expect(p.goldPerG).toBeCloseTo((2000 * 0.92) / oz, 9);
    expect(p.silverPerG).toBeCloseTo((25 * 0.92) / oz, 9);
    expect(p.goldGbpPerG).toBeCloseTo((2000 * 0.8) / oz, 9);
    expect(p.goldGbpPerG).toBeCloseTo(51.441, 3);
    expect(p.silverGbpPerG).toBeCloseTo((25 * 0.8) / oz, 9);
    expect(p.appPerGbp).toBeCloseTo(1.15, 9);
    expect(p.ounceRate).toBe(1);
  });

  it.each([
    [
      'no rates at all',
      null,
      { app: 'GBP', ounce: 'USD' },
      ['appRate', 'gbpRate', 'appPerGbp', 'goldPerG', 'silverPerG', 'goldGbpPerG', 'silverGbpPerG'],
    ],
    // The AI fallback gives the app currency's rate only.
    ['no GBP rate', { EUR: 0.92 }, { app: 'EUR', ounce: 'EUR' }, ['gbpRate', 'appPerGbp', 'goldGbpPerG', 'silverGbpPerG']],
    ['no app rate', { GBP: 0.8 }, { app: 'JPY', ounce: 'USD' }, ['appRate', 'appPerGbp', 'goldPerG', 'silverPerG']],
    ['no headline rate', { GBP: 0.8 }, { app: 'GBP', ounce: 'CHF' }, ['ounceRate']],
    [
      'a zero rate',
      { GBP: 0 },
      { app: 'GBP', ounce: 'USD' },
      ['appRate', 'gbpRate', 'appPerGbp', 'goldPerG', 'silverPerG', 'goldGbpPerG', 'silverGbpPerG'],
    ],
  ] as const)('with %s leaves exactly the dependent values out', (_name, rates, currency, missing) => {
    const p = derivePrices({ gold, silver, fx: rates === null ? null : { rates: { ...rates }, date: '' } }, currency);
    const nulls = Object.entries(p)
      .filter(([, v]) => v === null)
      .map(([k]) => k);
    expect(nulls.sort()).toEqual([...missing].sort());
  });

  it('gives a USD app currency its rate without any feed, but no pound prices', () => {
    const p = derivePrices({ gold, silver: null, fx: null }, { app: 'USD', ounce: 'USD' });
    expect(p.goldPerG).toBeCloseTo(2000 / oz, 9);
    expect(p.silverPerG).toBeNull();
    expect(p.goldGbpPerG).toBeNull();
  });
});

describe('money texts', () => {
  it('writes the headline in USD while its rate is missing', () => {
    expect(ounceFormatter(null, 'EUR')(2000)).toBe('US$2,000.00');
    expect(ounceFormatter(0.8, 'GBP')(2000)).toBe('£1,600.00');
  });

  it('never shows a pound amount with another currency sign', () => {
    expect(formatPoundsInApp(450, 1.15, 'EUR')).toBe('€517.50');
    expect(formatPoundsInApp(450, null, 'EUR')).toBe('£450.00');
  });
});
