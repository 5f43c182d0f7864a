import { describe, expect, it } from 'vitest';
import type { HistoryPoint } from '../domain/long-term';
import { hostileTimeList, usableTimesMs } from '../testing/hostile-times';
import type { SeriesState } from './market-series';
import {
  axisValueLabel,
  buildChartSeries,
  type ChartSeries,
  edgeDateLabel,
  formatChange,
  legendChanges,
  linesInView,
  overlayLayout,
  rangeCutoff,
  timeTicks,
  tooShortSeries,
} from './overlay-layout';

const day = 86_400_000;
const year = 365.25 * day;
const now = Date.UTC(2026, 11, 16, 12);
const utc = (y: number, m = 1, d = 1, h = 0) => Date.UTC(y, m - 1, d, h);

/** Monthly points from `start`, one price per entry. */
const monthly = (start: number, prices: number[]): HistoryPoint[] => prices.map((price, i) => ({ t: start + i * 30 * day, price }));
const line = (key: string, history: HistoryPoint[] | null, hidden = false): ChartSeries => ({
  key,
  colour: '#fff',
  label: key,
  history,
  hidden,
});
const state = (history: HistoryPoint[] | null): SeriesState => ({ history, source: 'yahoo', error: null });

describe('rebasing', () => {
  it('each line starts at 100 at its own first point in view; All starts every line at the latest first point', () => {
    const a = line('a', monthly(now - 3 * year, [50, 60, 75, 100]));
    const b = line('b', monthly(now - 3 * year + 60 * day, [10, 20, 5]));
    const byKey = (lines: ReturnType<typeof linesInView>) => Object.fromEntries(lines.map((l) => [l.key, l.points.map((p) => p.v)]));
    expect(byKey(linesInView([a, b], '5y', now))).toEqual({ a: [100, 120, 150, 200], b: [100, 200, 50] });
    // On All, a is cut to b's start (its third point, 75).
    expect(byKey(linesInView([a, b], 'all', now))).toEqual({ a: [100, 133.33333333333331], b: [100, 200, 50] });
  });

  it('drops lines that are hidden, too short, or cut below two points by the range', () => {
    const lines = linesInView(
      [
        line('hidden', monthly(now - year, [1, 2, 3]), true),
        line('one-point', monthly(now - year, [1])),
        line('none', null),
        line('old', monthly(now - 3 * year, [1, 2, 3])),
        line('shown', monthly(now - 100 * day, [4, 5])),
      ],
      '1y',
      now,
    );
    expect(lines.map((l) => l.key)).toEqual(['shown']);
  });

  it('a zero or negative price never reaches the chart as Infinity or NaN', () => {
    const lines = linesInView([line('z', monthly(now - year, [0, -3, 50, 100])), line('w', monthly(now - year, [20, 0, 40]))], '5y', now);
    expect(lines.map((l) => [l.key, l.points.map((p) => p.v)])).toEqual([
      ['z', [100, 200]],
      ['w', [100, 200]],
    ]);
    const drawn = overlayLayout([line('z', monthly(now - year, [0, 0, 5, 10]))], '5y', 'log', now);
    expect(drawn?.lines[0].points).not.toMatch(/NaN|Infinity/);
  });
});

describe('the value axis', () => {
  const labels = (series: ChartSeries[], scale: 'linear' | 'log') =>
    overlayLayout(series, '5y', scale, now)!.valueLabels.map((l) => l.text);

  it.each([
    ['a rise to 150 still reaches below 100 (pad 50 × 0.08)', [100, 150], 'linear', ['154', '100', '96']],
    ['a narrow range pads 8 % of at least 4 units', [100, 99, 101], 'linear', ['101', '100', '99']],
    ['a fall keeps 100 inside the range', [100, 40], 'linear', ['105', '100', '35']],
    ['log: 100 to 1000 pads 8 % of one decade', [100, 1000], 'log', ['1.2k', '100', '83']],
    ['log: a flat line pads 8 % of 0.05 decades', [100, 100], 'log', ['101', '100', '99']],
  ] as const)('%s', (_what, prices, scale, expected) => {
    expect(labels([line('a', monthly(now - year, [...prices]))], scale)).toEqual(expected);
  });

  it('places the axis labels at the top, at 100 and at the bottom of the plot', () => {
    const drawn = overlayLayout([line('a', monthly(now - year, [100, 150]))], '5y', 'linear', now)!;
    expect(drawn.valueLabels.map((l) => [l.y, l.className])).toEqual([
      [9, 'overlay-axis'],
      [6 + (1 - 4 / 58) * 116 + 3, 'overlay-axis overlay-axis-100'],
      [125, 'overlay-axis'],
    ]);
    expect(drawn.baselineY).toBeCloseTo(6 + (1 - 4 / 58) * 116, 9);
    const [first, last] = [drawn.lines[0].points.split(' ')[0], drawn.lines[0].points.split(' ').at(-1)];
    expect(first).toBe(`34,${String(Math.round((6 + (1 - 4 / 58) * 116) * 100) / 100)}`);
    expect(last).toBe(`314,${String(Math.round((6 + (4 / 58) * 116) * 100) / 100)}`);
  });

  it('log draws a value of 0 or less as 0.01 (three decades below 100 at most)', () => {
    // A rebased value near 0 comes from a fall to a tiny price.
    const drawn = overlayLayout([line('a', monthly(now - year, [100, 1e-9]))], '5y', 'log', now)!;
    expect(drawn.valueLabels[2].text).toBe('0.0');
    // log10(0.01) = −2 against 2 for 100, padded by 0.32: y = 6 + (1 − 0.32 / 4.64) × 116.
    expect(drawn.lines[0].points.split(' ')[1]).toBe('314,114');
  });

  it.each([
    [25_400, '25k'],
    [10_000, '10k'],
    [9_950, '9.9k'],
    [1_000, '1.0k'],
    [999.6, '1000'],
    [10, '10'],
    [9.96, '10.0'],
    [3.14, '3.1'],
    [-2.5, '-2.5'],
    [-252.7, '-253'],
    [-1234, '-1.2k'],
  ])('axisValueLabel(%s) is %s', (v, text) => {
    expect(axisValueLabel(v)).toBe(text);
  });
});

describe('time ticks', () => {
  const labelsOf = (start: number, end: number) => timeTicks(start, end).map((t) => t.label);

  it.each([
    ['4 months: every month, January as its year', utc(2024, 11, 15), utc(2025, 3, 10), ['Dec', '2025', 'Feb', 'Mar']],
    ['1 year: every other month from January', utc(2024, 2, 10), utc(2025, 2, 10), ['Mar', 'May', 'Jul', 'Sept', 'Nov', '2025']],
    [
      '2 years: every 4 months on January, May, September',
      utc(2023, 1, 15),
      utc(2025, 1, 15),
      ['May', 'Sept', '2024', 'May', 'Sept', '2025'],
    ],
    ['a start on the 1st at 00:00 is a tick', utc(2023, 5, 1), utc(2025, 4, 1), ['May', 'Sept', '2024', 'May', 'Sept', '2025']],
    ['a start past the first hour of the 1st is not', utc(2023, 5, 1, 1), utc(2025, 4, 1), ['Sept', '2024', 'May', 'Sept', '2025']],
    [
      '13 months: every other month, carried over the year end',
      utc(2024, 11, 2),
      utc(2025, 12, 1),
      ['2025', 'Mar', 'May', 'Jul', 'Sept', 'Nov'],
    ],
    ['8 years: every 2 years on even years', utc(2017, 3, 1), utc(2025, 3, 1), ['2018', '2020', '2022', '2024']],
    [
      'a start on 1 January 00:00 of a multiple of the step is a tick',
      utc(2020, 1, 1),
      utc(2025, 6, 1),
      ['2020', '2021', '2022', '2023', '2024', '2025'],
    ],
    ['20 years: every 5 years', utc(2005, 6, 1), utc(2025, 6, 1), ['2010', '2015', '2020', '2025']],
    ['50 years: every 10', utc(1975, 6, 1), utc(2025, 6, 1), ['1980', '1990', '2000', '2010', '2020']],
    ['a century: every 20', utc(1925, 6, 1), utc(2025, 6, 1), ['1940', '1960', '1980', '2000', '2020']],
  ])('%s', (_what, start, end, expected) => {
    expect(labelsOf(start, end)).toEqual(expected);
  });

  const lastDate = 8.64e15;
  it.each([
    ['beyond what a date can hold', -1e20, 1e20, 0],
    ['not a number', Number.NaN, utc(2025, 1, 1), 0],
    ['ending before it starts', utc(2025, 1, 1), utc(2024, 1, 1), 0],
    ['months up to the last date there is', lastDate - 0.3 * year, lastDate, 4],
    ['years up to the last date there is', lastDate - 5 * year, lastDate, 5],
    ['every date there is', -lastDate, lastDate, 27],
  ])('a span %s gives a bounded list of ticks', (_what, start, end, count) => {
    const ticks = timeTicks(start, end);
    expect(ticks).toHaveLength(count);
    for (const tick of ticks) expect(tick.t >= start && tick.t <= end && tick.label !== '').toBe(true);
  });

  it('a line through times that no date can hold is drawn through its usable points alone', () => {
    const history = hostileTimeList().map((t, i) => ({ t, price: i + 1 }) as HistoryPoint);
    const drawn = overlayLayout([line('a', history)], 'all', 'linear', now)!;
    expect(drawn.lines[0].points.split(' ')).toHaveLength(usableTimesMs.length);
    expect(drawn.lines[0].points).not.toMatch(/NaN|Infinity/);
    expect([drawn.startLabel, drawn.endLabel]).toEqual(['-271821', '275760']);
  });

  it('ticks sit on the first of the month at 00:00 UTC', () => {
    expect(timeTicks(utc(2024, 11, 15), utc(2025, 1, 20)).map((t) => t.t)).toEqual([utc(2024, 12, 1), utc(2025, 1, 1)]);
  });

  it('the chart leaves out ticks within 14 % of the span from either end', () => {
    const start = utc(2020, 1, 1);
    const drawn = overlayLayout(
      [
        line('a', [
          { t: start, price: 1 },
          { t: utc(2028, 1, 1), price: 2 },
        ]),
      ],
      'all',
      'linear',
      now,
    )!;
    // 2020 and 2028 sit on the edges; 2021 lies 12.5 % in, 2027 12.5 % from the end.
    expect(drawn.ticks.map((t) => t.label)).toEqual(['2022', '2024', '2026']);
    expect(drawn.ticks[1].x).toBeCloseTo(34 + ((utc(2024, 1, 1) - start) / (utc(2028, 1, 1) - start)) * 280, 9);
  });
});

describe('edge labels', () => {
  it.each([
    ['3 years or more: the UTC year', utc(2021, 1, 1, 0), 3, '2021'],
    ['shorter: month and two-digit year', utc(2024, 3, 15), 2.9, 'Mar 24'],
    ['shorter, in the device time zone', utc(2024, 6, 30, 23), 0.5, 'Jul 24'],
  ])('%s', (_what, time, span, text) => {
    expect(edgeDateLabel(time, span)).toBe(text);
  });

  it('the chart labels its ends by its span', () => {
    const long = overlayLayout(
      [
        line('a', [
          { t: utc(2010, 3, 1), price: 1 },
          { t: utc(2025, 3, 1), price: 2 },
        ]),
      ],
      'all',
      'linear',
      now,
    )!;
    expect([long.startLabel, long.endLabel]).toEqual(['2010', '2025']);
    const short = overlayLayout(
      [
        line('a', [
          { t: utc(2025, 3, 1), price: 1 },
          { t: utc(2026, 9, 1), price: 2 },
        ]),
      ],
      'all',
      'linear',
      now,
    )!;
    expect([short.startLabel, short.endLabel]).toEqual(['Mar 25', 'Sept 26']);
  });
});

describe('too short for the range', () => {
  const earliest = utc(1970, 1, 1);
  const from = (t: number) =>
    state([
      { t, price: 1 },
      { t: t + 30 * day, price: 2 },
    ]);

  it('on All, a line may start up to 60 days after the earliest one, even a hidden one', () => {
    const states = {
      hiddenOldest: from(earliest),
      at59: from(earliest + 59 * day),
      at61: from(earliest + 61 * day),
      at60: from(earliest + 60 * day),
      single: state([{ t: earliest - 400 * day, price: 1 }]),
      none: state(null),
    };
    expect([...tooShortSeries('all', states, now)]).toEqual(['at61']);
    expect(tooShortSeries('all', { none: state(null) }, now).size).toBe(0);
  });

  it.each([
    ['6m', false],
    ['10y', false],
    ['20y', true],
    ['40y', true],
    ['55y', true],
    ['24h', false],
    ['junk', false],
  ])('a history of 12 years on %s: too short %s', (range, short) => {
    expect(tooShortSeries(range, { a: from(now - 12 * year) }, now).has('a')).toBe(short);
  });

  it('the cut-off of a range, none for All or 24H', () => {
    expect(rangeCutoff('5y', now)).toBe(now - 5 * year);
    expect(rangeCutoff('6m', now)).toBe(now - 0.5 * year);
    expect(rangeCutoff('all', now)).toBeNull();
    expect(rangeCutoff('24h', now)).toBeNull();
  });
});

describe('the chart series and the legend', () => {
  const yields = monthly(now - 2 * year, [4, 5, 0, 2]);

  it('the bond in the price view is the reciprocal of its positive yields, with the view in its label', () => {
    const states = { bond: state(yields), us: state(monthly(now - year, [1, 2])) };
    const [yieldView, priceView] = (['yield', 'price'] as const).map((view) =>
      buildChartSeries(states, new Set(['usd']), new Set(['us']), view),
    );
    expect(yieldView.map((s) => s.key)).toEqual(['us', 'nasdaq', 'eu', 'uk', 'ftse100', 'world', 'gold', 'silver', 'usd', 'gbp', 'bond']);
    expect(yieldView.at(-1)).toMatchObject({ label: '30Y US Bond yield', history: yields, hidden: false, colour: '#86efac' });
    expect(priceView.at(-1)).toMatchObject({
      label: '30Y US Bond price',
      history: [{ price: 0.25 }, { price: 0.2 }, { price: 0.5 }].map((p, i) => ({ t: yields[[0, 1, 3][i]].t, ...p })),
    });
    expect(priceView[0]).toMatchObject({ key: 'us', hidden: true });
    expect(priceView[8]).toMatchObject({ key: 'usd', hidden: true, history: null });
    // Yield 4 → 2 is −50 %; price 0.25 → 0.5 is +100 %.
    expect(legendChanges(yieldView, '5y', now).bond).toBe(-50);
    expect(legendChanges(priceView, '5y', now).bond).toBe(100);
  });

  it('changes over the range, null for every series not drawn', () => {
    const series = [
      line('up', monthly(now - year, [80, 100, 202.72])),
      line('down', monthly(now - year, [100, 87.66])),
      line('hidden', monthly(now - year, [1, 2]), true),
      line('short', monthly(now - year, [1])),
      line('none', null),
    ];
    const changes = legendChanges(series, '5y', now);
    expect(changes).toEqual({ up: expect.closeTo(153.4, 9), down: expect.closeTo(-12.34, 9), hidden: null, short: null, none: null });
    expect(formatChange(changes.up!)).toBe('+153%');
    expect(formatChange(changes.down!)).toBe('−12.3%');
  });

  it.each([
    [0, '+0.0%'],
    [99.94, '+99.9%'],
    [99.96, '+100.0%'],
    [100, '+100%'],
    [-0.04, '−0.0%'],
    [-100, '−100%'],
  ])('formatChange(%s) is %s', (pct, text) => {
    expect(formatChange(pct)).toBe(text);
  });

  it('no line left gives no drawing', () => {
    expect(overlayLayout([line('a', monthly(now - 30 * year, [1, 2]))], '5y', 'linear', now)).toBeNull();
    expect(overlayLayout([], 'all', 'log', now)).toBeNull();
  });
});
