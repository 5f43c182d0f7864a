import { describe, expect, it } from 'vitest';
import { coinKindLabels, coinKindMetal, dealerCoinKind, itemCoinKind } from './coin-kinds';

describe('coin kinds', () => {
  it.each([
    ['sov', 'sov', 'sovereign'],
    ['sov', 'full', 'sovereign'],
    ['goldOther', 'full', 'britannia'],
    ['goldOther', 'half', 'halfBritannia'],
    ['goldOther', 'custom', 'goldCustom'],
    ['goldOther', 'krugerrand', 'britannia'],
    ['silver', 'britannia', 'silverCoin'],
    ['silver', 'bar10oz', 'silverBar'],
    ['silver', 'bar1kg', 'silverBar'],
    ['silver', 'custom', 'silverCustom'],
    ['silver', 'maple', 'silverCoin'],
  ] as const)('a %s item of type %s is a %s', (ledger, type, kind) => {
    expect(itemCoinKind(ledger, { type })).toBe(kind);
  });

  it.each([
    ['gold', 'sov', 'sovereign'],
    ['gold', 'full', 'britannia'],
    ['gold', 'half', 'halfBritannia'],
    ['gold', 'custom', 'goldCustom'],
    ['gold', 'bar1kg', 'britannia'],
    ['silver', 'britannia', 'silverCoin'],
    ['silver', 'bar10oz', 'silverBar'],
    ['silver', 'bar1kg', 'silverBar'],
    ['silver', 'custom', 'silverCustom'],
    ['silver', 'sov', 'silverCoin'],
  ] as const)('a %s dealer row of type %s is a %s', (metal, type, kind) => {
    expect(dealerCoinKind({ metal, type })).toBe(kind);
  });

  it('gives each kind its metal and label', () => {
    expect(Object.entries(coinKindLabels).map(([kind, label]) => [kind, coinKindMetal(kind as never), label])).toEqual([
      ['sovereign', 'gold', 'Gold sovereign'],
      ['britannia', 'gold', 'Gold Britannia'],
      ['halfBritannia', 'gold', 'Half gold Britannia'],
      ['goldCustom', 'gold', 'Gold (custom)'],
      ['silverCoin', 'silver', 'Silver Britannia'],
      ['silverBar', 'silver', 'Silver bar'],
      ['silverCustom', 'silver', 'Silver (custom)'],
    ]);
  });
});
