// Calendar dates as the page keeps and shows them: "YYYY-MM-DD" keys, and
// day/month/year for people.

/** Two digits, zero first. */
export const two = (n: number): string => String(n).padStart(2, '0');

/**
 * The date of `ms` on the device's calendar, "YYYY-MM-DD": the day the user
 * lives in, which the add form shows and takes when no date was chosen or the
 * field was emptied (the UTC date is still yesterday after local midnight in
 * summer time).
 */
export function localDateKey(ms: number = Date.now()): string {
  const d = new Date(ms);
  return `${d.getFullYear()}-${two(d.getMonth() + 1)}-${two(d.getDate())}`;
}

/** DD/MM/YYYY from the date's UTC parts; "" stays "", unreadable text is returned as it is. */
export function formatUkDate(date: unknown): string {
  if (typeof date !== 'string') return '';
  if (date === '') return '';
  const ms = Date.parse(date);
  if (Number.isNaN(ms)) return date;
  const d = new Date(ms);
  return `${two(d.getUTCDate())}/${two(d.getUTCMonth() + 1)}/${d.getUTCFullYear()}`;
}
