// Hosts of the built-in services. Paths, queries and headers live with the
// requests that use them.

export const goldApiHost = 'api.gold-api.com';
export const swissquoteHost = 'forex-data-feed.swissquote.com';
export const frankfurterHost = 'api.frankfurter.app';
/** Yahoo Finance: its chart service and its symbol search answer on the same host. */
export const yahooFinanceHost = 'query1.finance.yahoo.com';
