import { describe, expect, it } from 'vitest';
import { amountFieldText, dealerMoney } from './dealer-money';
import { premiumText, urlHostLabel } from './dealer-display';

describe('dealerMoney', () => {
  it.each([
    // gbpToApp, app currency, typed, stored pounds, 400 pounds shown
    [1.25, 'EUR', '500', 400, '€500.00'],
    [1, 'GBP', '500', 500, '£400.00'],
    // Rate unknown: the card works in pounds and says so, whatever the app currency.
    [null, 'USD', '500', 500, '£400.00'],
    [0, 'EUR', '500', 500, '£400.00'],
  ])('at %s per pound in %s, %s typed is stored as £%s', (rate, code, typed, gbp, shown) => {
    const money = dealerMoney(rate, code);
    expect(money.typedToGbp(typed)).toBe(gbp);
    expect(money.text(400)).toBe(shown);
    expect(money.symbol).toBe(rate ? shown[0] : '£');
  });

  it.each(['', 'abc', '0', '-3'])('takes no amount from %j', (typed) => {
    expect(dealerMoney(1, 'GBP').typedToGbp(typed)).toBeNull();
  });

  it.each([
    [402.567, '402.57'],
    [402.5, '402.5'],
    [400, '400'],
  ])('fills the alarm field with %s as %s', (amount, text) => {
    expect(amountFieldText(amount)).toBe(text);
  });
});

it.each([
  [0, '+0.0%', true],
  [-2.34, '-2.3%', true],
  [11.74, '+11.7%', false],
])('writes a premium of %s as %s', (pct, text, green) => {
  expect(premiumText(pct)).toEqual({ text, atOrBelowMelt: green });
});

it.each([
  ['https://www.chards.co.uk/sov', 'chards.co.uk'],
  ['http://127.0.0.1:8080/p', '127.0.0.1:8080'],
  ['https://wwwx.example/p', 'wwwx.example'],
  ['https://not a url', ''],
])('host label of %s is %j', (url, host) => {
  expect(urlHostLabel(url)).toBe(host);
});
