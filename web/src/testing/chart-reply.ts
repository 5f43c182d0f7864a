// Chart replies in the service's own shape, for the tests of this folder.

export interface ChartReplyParts {
  times: readonly unknown[];
  closes: readonly unknown[];
  meta?: Record<string, unknown>;
}

export function chartReply({ times, closes, meta }: ChartReplyParts): unknown {
  return {
    chart: {
      result: [{ ...(meta ? { meta } : {}), timestamp: times, indicators: { quote: [{ close: closes }] } }],
      error: null,
    },
  };
}
