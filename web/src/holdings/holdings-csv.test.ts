import { describe, expect, it } from 'vitest';
import { buildHoldingsCsv, csvField } from './holdings-csv';
import type { HoldingItem, Ledgers } from './ledgers';

const item = (id: number, date: unknown, price: number, type: string, source: unknown, grams: number | null = null) =>
  ({ id, date, price, type, grams, source }) as HoldingItem;

describe('csvField', () => {
  it.each([
    ['plain', 'Chards', 'Chards'],
    ['a comma', 'Hatton, Garden', '"Hatton, Garden"'],
    ['a double quote', 'The "Mint"', '"The ""Mint"""'],
    ['a line feed', 'a\nb', '"a\nb"'],
    ['a carriage return inside', 'a\rb', '"a\rb"'],
    ['a formula', '=HYPERLINK("x")', '"\'=HYPERLINK(""x"")"'],
    ['a leading plus', '+44 20', '"\'+44 20"'],
    ['a leading minus', '-1', '"\'-1"'],
    ['a leading at', '@SUM(A1)', '"\'@SUM(A1)"'],
    ['a leading tab', '\tx', '"\'\tx"'],
    ['a leading carriage return', '\rx', '"\'\rx"'],
    ['an inner equals sign', 'a=b', 'a=b'],
    ['empty', '', ''],
    ['a number', 12, '12'],
    ['null', null, ''],
  ])('writes %s', (_what, value, field) => {
    expect(csvField(value)).toBe(field);
  });
});

describe('buildHoldingsCsv', () => {
  it('lists every item oldest first, undated ones last in ledger order', () => {
    const ledgers: Ledgers = {
      sov: [item(1, '2024-03-05', 420, 'sov', 'Chards'), item(2, 'someday', 1, 'sov', 'Atkinsons')],
      goldOther: [
        item(3, '2023-11-20', 2100.5, 'full', 'Royal "Mint"'),
        item(4, '2024-03-05', 1050, 'half', 'Baird, Co'),
        item(5, '2022-01-01', 99.999, 'custom', '=1+2', 7.5),
        item(6, '2022-06-01', 5, 'krugerrand', undefined),
      ],
      silver: [
        item(7, '', 30, 'bar1kg', 'Bullion By Post'),
        item(8, '2024-03-05', 32.1, 'britannia', 42),
        item(9, '2021-02-03', 1200, 'custom', '', 1000),
      ],
    };
    expect(buildHoldingsCsv(ledgers, 'EUR')).toBe(
      [
        'Date,Source,Metal,Type,Price (EUR)',
        '03/02/2021,,Silver,Custom (1000g),1200.00',
        '01/01/2022,"\'=1+2",Gold,Custom (7.5g),100.00',
        '01/06/2022,,Gold,Britannia,5.00',
        '20/11/2023,"Royal ""Mint""",Gold,Britannia,2100.50',
        '05/03/2024,Chards,Gold,Sovereign,420.00',
        '05/03/2024,"Baird, Co",Gold,Half Britannia,1050.00',
        '05/03/2024,,Silver,1oz Britannia,32.10',
        'someday,Atkinsons,Gold,Sovereign,1.00',
        ',Bullion By Post,Silver,1kg Bar,30.00',
        '',
      ].join('\n'),
    );
  });

  it('writes nothing when every ledger is empty', () => {
    expect(buildHoldingsCsv({ sov: [], goldOther: [], silver: [] }, 'GBP')).toBeNull();
  });
});
