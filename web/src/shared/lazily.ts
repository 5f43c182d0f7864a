// A value made on first use and kept. Intl formatters are built this way: the
// first one a page builds loads the locale's data (a date formatter also its
// calendar and time-zone data), which is dear, and many of them serve views a
// first frame does not draw.

export function lazily<T>(make: () => T): () => T {
  let made: { value: T } | undefined;
  return () => (made ??= { value: make() }).value;
}
