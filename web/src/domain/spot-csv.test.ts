import { describe, expect, it } from 'vitest';
import { isoUtc, parseSpotHistoryCsv, spotHistoryCsv } from './spot-csv';
import { mergeSpotSamples } from './spot-samples';

const t = Date.UTC(2024, 2, 5, 14, 7, 9, 123);

describe('spotHistoryCsv', () => {
  it('writes both metals by time, gold first at equal times, with shortest numbers and no final LF', () => {
    const csv = spotHistoryCsv(
      [
        { price: 2150.25, time: t },
        { price: 2100, time: t - 1000 },
      ],
      [
        { price: 25, time: t },
        { price: 24.5, time: t - 500 },
      ],
    );
    expect(csv).toBe(
      [
        'Time,Metal,USD per oz',
        '2024-03-05T14:07:08.123Z,Gold,2100',
        '2024-03-05T14:07:08.623Z,Silver,24.5',
        '2024-03-05T14:07:09.123Z,Gold,2150.25',
        '2024-03-05T14:07:09.123Z,Silver,25',
      ].join('\n'),
    );
  });

  it('gives none for two empty archives, and never throws on a time that is no date', () => {
    expect(spotHistoryCsv([], [])).toBeNull();
    expect(spotHistoryCsv([{ price: 1, time: 9e15 }], [])).toBeNull();
  });
});

describe('parseSpotHistoryCsv', () => {
  it('round-trips an export, and a re-import changes nothing', () => {
    const gold = [
      { price: 2100.125, time: t - 1 },
      { price: 2150, time: t },
    ];
    const silver = [{ price: 0.1 + 0.2, time: Date.UTC(1969, 11, 31) }];
    const back = parseSpotHistoryCsv(spotHistoryCsv(gold, silver) ?? '');
    expect(back).toEqual({ gold, silver });
    expect(mergeSpotSamples(gold, back.gold)).toEqual(gold);
  });

  it('accepts and rejects rows line by line', () => {
    const text = [
      'Time,Metal,USD per oz',
      '1709647629123, GOLD ,2150.5',
      '1709647629,Silver,24',
      '2024-03-05T14:07:09.123Z,silver, 25.5 ,extra',
      '2024-03-05,Gold,2000\r',
      '1709647629123,Gold,0',
      '1709647629123,Gold,-5',
      '1709647629123,Gold,abc',
      '1709647629123,Gold,',
      '1709647629123,Platinum,900',
      '170964762,Gold,2000',
      'yesterday,Gold,2000',
      '99999999999999999999,Gold,2000',
      '"2024-03-05T14:07:09.123Z","Gold","2000"',
      '1709647629123,Gold',
      '',
    ].join('\n');
    expect(parseSpotHistoryCsv(text)).toEqual({
      gold: [
        { price: 2150.5, time: 1709647629123 },
        { price: 2000, time: Date.UTC(2024, 2, 5) },
      ],
      silver: [
        { price: 24, time: 1709647629 },
        { price: 25.5, time: t },
      ],
    });
  });

  it.each([
    ['only the header', 'Time,Metal,USD per oz'],
    ['an empty file', ''],
    ['foreign rows', 'a,b,c\n1,2,3'],
  ])('%s fails with the reader message', (_, text) => {
    expect(() => parseSpotHistoryCsv(text)).toThrow('No spot-history rows found — expected Time,Metal,USD per oz');
  });
});

describe('isoUtc', () => {
  it('writes what toISOString writes, across the whole range', () => {
    const times = [
      0, 1, 999, 86_399_999, 951_782_400_000, 4_107_542_399_999, 253_402_300_799_999, 253_402_300_800_000, -1, -62_198_755_200_000, 8.64e15,
      -8.64e15, 1.5,
    ];
    let seed = 12345;
    for (let i = 0; i < 20_000; i += 1) {
      seed = (seed * 1_103_515_245 + 12_345) % 2_147_483_648;
      times.push(Math.floor((seed / 2_147_483_648) * 253_402_300_800_000));
    }
    for (const t of times) expect(isoUtc(t), String(t)).toBe(new Date(t).toISOString());
  });

  it('reads the export form exactly and leaves other date texts to the platform parser', () => {
    const text = (rows: string[]) => parseSpotHistoryCsv(rows.map((r) => `${r},Gold,1`).join('\n')).gold.map((s) => s.time);
    expect(text(['2024-02-29T23:59:59.999Z', '2024-02-30T00:00:00.000Z', '0050-01-01T00:00:00.000Z', '2024-03-05T14:07:09Z'])).toEqual(
      ['2024-02-29T23:59:59.999Z', '2024-02-30T00:00:00.000Z', '0050-01-01T00:00:00.000Z', '2024-03-05T14:07:09Z']
        .map((t) => Date.parse(t))
        .filter((t) => !Number.isNaN(t)),
    );
  });
});
