// The fixed questions put to the AI. Each is a list of lines joined by LF.

export function dealerPricePrompt(pageText: string, productLabel: string): string {
  return [
    "Below is the text of a bullion dealer's product page.",
    '',
    'PAGE TEXT:',
    pageText,
    '',
    `Product: ${productLabel}`,
    'Question: what is the price in GBP (£) for quantity 1 of this product?',
    'Reply with ONLY this JSON and nothing else: {"price_gbp": <number>}',
    'If the page shows no GBP price for a single unit, reply: {"price_gbp": null}',
  ].join('\n');
}

export function pageValuePrompt(pageText: string, question: string, key: string): string {
  return [
    'Below is the visible text of a web page.',
    '',
    'PAGE TEXT:',
    pageText,
    '',
    `Question: ${question}`,
    `Reply with ONLY this JSON and nothing else: {"${key}": <number>}`,
    `If the page does not clearly show it, reply: {"${key}": null}`,
  ].join('\n');
}

export function priceHistoryPrompt(pageText: string): string {
  return [
    'Below is the visible text of a web page showing a price history.',
    '',
    'PAGE TEXT:',
    pageText,
    '',
    'Question: extract the historical price series shown on this page.',
    'Reply with ONLY this JSON and nothing else: {"history": [{"date": "YYYY-MM-DD", "price": <number>}, \u2026]}',
    'Use only prices actually shown. If none are shown, reply: {"history": []}',
  ].join('\n');
}
