import { describe, expect, it } from 'vitest';
import { usableNumber } from './numbers';

describe('usableNumber', () => {
  it.each([
    [1, 1],
    [0.0001, 0.0001],
    [0, null],
    [-5, null],
    [Number.NaN, null],
    [Number.POSITIVE_INFINITY, null],
    ['12', null],
    [null, null],
    [undefined, null],
  ])('usableNumber(%s) is %s', (value, expected) => {
    expect(usableNumber(value)).toBe(expected);
  });
});
