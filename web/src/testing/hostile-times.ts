// Times as a hostile reply, file or stored record may bring them, for the
// tests of every reader of outside times.

/** Epoch ms that a date can hold, the two furthest among them: every reader keeps these. */
export const usableTimesMs: readonly number[] = [-8.64e15, -5, 0, 1_700_000_000_000, 8.64e15];

/** Epoch ms beyond what a date can hold, and values that are no time at all: every reader drops these. */
export const unusableTimesMs: readonly unknown[] = [
  -1e20,
  1e20,
  8.64e15 + 1,
  -8.64e15 - 1,
  1e300,
  -Number.MAX_VALUE,
  Infinity,
  NaN,
  '1700000000000',
  null,
  true,
  {},
];

/** The usable times in their order with the unusable ones between them. */
export function hostileTimeList(unit: 'ms' | 's' = 'ms'): unknown[] {
  const scale = (value: unknown) => (unit === 's' && typeof value === 'number' ? value / 1000 : value);
  const list: unknown[] = [];
  unusableTimesMs.forEach((bad, i) => {
    list.push(scale(bad));
    if (i < usableTimesMs.length) list.push(scale(usableTimesMs[i]));
  });
  return list;
}
