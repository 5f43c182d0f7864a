// The chart ranges offered by the range buttons, in button order.

export interface RangeOption {
  key: string;
  label: string;
  /** Length of the range in years; null for the whole series. */
  years: number | null;
}

export const rangeOptions = [
  { key: '24h', label: '24H', years: 0 },
  { key: '6m', label: '6M', years: 0.5 },
  { key: '1y', label: '1Y', years: 1 },
  { key: '5y', label: '5Y', years: 5 },
  { key: '10y', label: '10Y', years: 10 },
  { key: '20y', label: '20Y', years: 20 },
  { key: '40y', label: '40Y', years: 40 },
  { key: '55y', label: '55Y', years: 55 },
  { key: 'all', label: 'All', years: null },
] as const satisfies readonly RangeOption[];

export type RangeKey = (typeof rangeOptions)[number]['key'];

export function isRangeKey(value: unknown): value is RangeKey {
  return rangeOptions.some((o) => o.key === value);
}

/** The row of `key`; a key that is not in the table takes the 10Y row. */
export function rangeOption(key: string): RangeOption {
  return rangeOptions.find((o) => o.key === key) ?? rangeOptions[4];
}
