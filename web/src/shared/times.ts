// Times read from outside (replies, files, stored records), in epoch
// milliseconds. A number beyond what a date can hold gives an invalid date,
// whose calendar parts are NaN: a loop stepping by months from one never ends,
// and formatting one throws. Every reader drops such a time like any other
// unreadable value.

/** The furthest from the epoch a date can lie: 100,000,000 days either way. */
export const maxDateMs = 8_640_000_000_000_000;

/** True for epoch ms that a date can hold. */
export function isUsableTime(value: unknown): value is number {
  return typeof value === 'number' && Number.isFinite(value) && Math.abs(value) <= maxDateMs;
}
