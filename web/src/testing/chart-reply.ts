// Chart replies in the finance chart service's own shape, for the unit tests
// and the end-to-end fixture servers.

export interface ChartReplyParts {
  times: readonly unknown[];
  closes: readonly unknown[];
  meta?: Record<string, unknown>;
  /**
   * When given, the quote carries open, high and low (each the close) and this
   * volume, with the adjusted close beside it, as the service's full replies do.
   */
  volume?: number;
}

export function chartReply({ times, closes, meta, volume }: ChartReplyParts): unknown {
  const indicators =
    volume === undefined
      ? { quote: [{ close: closes }] }
      : {
          quote: [{ open: closes, high: closes, low: closes, close: closes, volume: closes.map(() => volume) }],
          adjclose: [{ adjclose: closes }],
        };
  return { chart: { result: [{ ...(meta ? { meta } : {}), timestamp: times, indicators }], error: null } };
}
