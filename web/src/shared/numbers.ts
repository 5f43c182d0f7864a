export function isFiniteNumber(value: unknown): value is number {
  return typeof value === 'number' && Number.isFinite(value);
}

/** The value when it is a finite number greater than 0, else null. */
export function usableNumber(value: unknown): number | null {
  return typeof value === 'number' && Number.isFinite(value) && value > 0 ? value : null;
}

/** "+" from zero up, "−" (U+2212) below, then the absolute value in fixed decimals and "%". */
export function formatPctFixed(value: number, decimals: number): string {
  return `${value < 0 ? '\u2212' : '+'}${Math.abs(value).toFixed(decimals)}%`;
}
