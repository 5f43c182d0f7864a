// @vitest-environment jsdom
import { describe, expect, it } from 'vitest';
import type { DealerRow } from '../domain/dealer-rows';
import { dealerRow } from '../testing/dealer-row';
import { decidePagePrice } from './page-decision';
import { formatGbp, hasPoundPrice, plausibilityError, samePrice, shownOnPage } from './page-money';
import { collectProductNodes, firstOffer, priceNumber } from './page-offer';
import { quantity1Prices, tierCluster } from './page-tiers';
import { jsonLdContents, jsonLdScriptPattern, pageViewFromHarvest, pageViewFromHtml, parsableMarkup, type PageView } from './page-view';

const row = (metal: DealerRow['metal'], type: string, grams: number | null = null) => dealerRow({ metal, type, grams });

const sovereign = row('gold', 'sov');
// Sovereign at £70/g: melt 512.568, top of the gold band 768.852.
const perGram = 70;
const ld = (value: unknown) => JSON.stringify(value);
const view = (visible: string, blocks: unknown[] = [], qty1Source = ''): PageView => ({
  visible,
  jsonldBlocks: blocks.map((b) => (typeof b === 'string' ? b : ld(b))),
  qty1Source,
});
const product = (offers: unknown, type: unknown = 'Product') => ({ '@type': type, offers });
const nested = (levels: number, inner: unknown): unknown =>
  levels === 0 ? inner : { '@type': 'WebPage', mainEntity: nested(levels - 1, inner) };
const tiers = 'Qty 1+ £599.99 10+ £589.99 25+ £579.99';
// More than the 70 characters a buy-back word reaches.
const gap = ' Free insured UK delivery on every order, VAT free, sent within two working days. ';

describe('decidePagePrice', () => {
  const cases: [string, PageView, number | null, Partial<{ metaPrice: number | null; boundsError: string | null }>?][] = [
    [
      'an offer under @graph, @type a list',
      view('Sovereign £599.99', [
        { '@graph': [{ '@type': 'WebPage' }, product({ price: '599.99', priceCurrency: 'GBP' }, ['Thing', 'Product'])] },
      ]),
      599.99,
    ],
    ["a product as a web page's mainEntity", view('Now £612.40', [{ '@type': 'WebPage', mainEntity: product([{ price: 612.4 }]) }]), 612.4],
    [
      'itemListElement → item',
      view('£600.00', [
        { '@type': 'ItemList', itemListElement: [{ '@type': 'ListItem', item: product({ price: '600.00' }, 'IndividualProduct') }] },
      ]),
      600,
    ],
    ['a product 7 levels down is not found', view('£600.00', [nested(7, product({ price: '600.00' }))]), null, { metaPrice: null }],
    [
      'an aggregate offer with only lowPrice',
      view('From £589.00', [product({ '@type': 'AggregateOffer', lowPrice: '589.00', highPrice: '650' })]),
      589,
    ],
    [
      'zero, negative and text prices skipped for the next offer',
      view('£601.50', [product([{ price: 0 }, { price: -5 }, { price: 'call us' }, { price: '£601.50', priceCurrency: 'GBP' }])]),
      601.5,
    ],
    ['"gbp" is pounds', view('£599.00', [product({ price: 599, priceCurrency: 'gbp' })]), 599],
    ["the priceSpecification's price", view('£605.00', [product({ priceSpecification: [{ price: '605', priceCurrency: 'GBP' }] })]), 605],
    ['an unparsable block is skipped', view('£598.00', ['{"@type": "Product", offers', product({ price: 598 })]), 598],
    [
      'an offer not shown is neither taken nor judged',
      view('Sold out', [product({ price: 9999 })]),
      null,
      { metaPrice: 9999, boundsError: null },
    ],
    [
      'an implausible offer carries its message',
      view('£1,500.00', [product({ price: 1500 })]),
      null,
      {
        metaPrice: 1500,
        boundsError: "£1,500.00 is +192.6% vs melt — implausible for bullion, so it wasn't saved. If it's real, enter it manually (✎)",
      },
    ],
    ['a tier table whose buy-back price is skipped', view(`We BUY at £560.00${gap}${tiers}`), 599.99],
    ['a JSON-LD price that is the second tier of the run', view(tiers, [product({ price: 589.99 })]), 599.99],
    ['a tier cluster clears an implausible offer', view(`£1,500.00 ${tiers}`, [product({ price: 1500 })]), 599.99],
    [
      'a quantity-1 row shown on the page',
      view('Price £610.00 inc VAT', [], '{"quantity": 1, "price": {"inc_vat": "610.00", "exc_vat": 508.33}}'),
      610,
    ],
    [
      'a quantity-1 row not shown is skipped',
      view('Price £610.00', [], '"quantity":1,"price":{"inc_vat":620}, "quantity":1,"price":{"inc_vat":610}'),
      610,
    ],
    ['one pound price forms no table', view('Only £599.99 today'), null, { metaPrice: null, boundsError: null }],
  ];
  it.each(cases)('%s', (_name, page, price, extra = {}) => {
    const decision = decidePagePrice(page, sovereign, perGram);
    expect(decision.price).toBe(price);
    if (price === null) expect(decision).toMatchObject({ kind: 'unpriced', ...extra });
    else expect(decision).toEqual({ kind: 'priced', price, boundsError: null, metaPrice: null });
  });

  it('refuses the whole page on an offer in another currency, before any price is looked at', () => {
    const usd = view(tiers, [product({ price: 9, priceCurrency: 'usd' })], '"quantity": 1, "price": {"inc_vat": 599.99}');
    expect(decidePagePrice(usd, sovereign, perGram)).toEqual({
      kind: 'otherCurrency',
      price: null,
      boundsError: null,
      metaPrice: null,
      message: 'Page price is in USD, not GBP — enter the £ price manually',
    });
    const essay = view('', [product({ price: 9, priceCurrency: 'X'.repeat(5000) })]);
    expect(decidePagePrice(essay, sovereign, perGram)).toMatchObject({
      kind: 'otherCurrency',
      message: expect.stringMatching(/^Page price is in X{12}…, not GBP/),
    });
  });

  it('keeps the first implausible row and refuses nothing without a per-gram price', () => {
    const rows = view('£2,000.00 £3,000.00', [], '"quantity": 1, "price": {"inc_vat": 2000} "quantity": 1, "price": {"inc_vat": 3000}');
    expect(decidePagePrice(rows, sovereign, perGram).boundsError).toMatch(/^£2,000\.00 is \+290\.2% vs melt/);
    expect(decidePagePrice(rows, sovereign, null).price).toBe(2000);
    // The tier scan needs a melt value.
    expect(decidePagePrice(view(tiers), sovereign, null).price).toBeNull();
  });
});

// Prices written the continental way (space, point or apostrophe between
// groups, a decimal comma, the sign after the number), from the test cases of
// scrapinghub/price-parser (tests/test_price_parsing.py), each currency sign
// or code made "£"; beside each, the amount that test expects.
const continentalSamples: [string, number][] = [
  ['1\u00a0298,00 £', 1298],
  ['£1\u00a0298,00', 1298],
  ['£ 2.109,00', 2109],
  ['9.990,00 £', 9990],
  ['2.130,00 £', 2130],
  ['17 940,00 £', 17940],
  ['2 285,81 £', 2285.81],
  ['1 995,00 £', 1995],
  ['5 799,00', 5799],
  ['5 833,00 £', 5833],
  ['6 450,00', 6450],
  ['1 139,00 £', 1139],
  ['2 499,00 £', 2499],
  ["£1'049,95", 1049.95],
  ['8.000.000 £', 8000000],
  ['£ 1.144.000', 1144000],
  ['479,00 £', 479],
  ['£ 528,00', 528],
];
// British forms from the same suite, which keep their reading.
const britishSamples: [string, number][] = [
  ['3,301.00 £', 3301],
  ['£1,599.00', 1599],
  ['£699,000', 699000],
  ['£ 119,999', 119999],
  ['50,- £', 50],
];

describe('prices written the continental way', () => {
  it.each(continentalSamples)('priceNumber(%j) reads %d', (text, amount) => {
    expect(priceNumber(text)).toBe(amount);
  });

  it.each(britishSamples)('priceNumber(%j) keeps the British reading %d', (text, amount) => {
    expect(priceNumber(text)).toBe(amount);
  });

  it.each([
    ['a lone point before three digits stays a decimal point', '£31.500', 31.5],
    ['groups that are not of three are not read', '1.23.456,00', null],
    ['commas between groups and a decimal comma are not read', '12,345,67', null],
    ['an amount cut short by an apostrophe is not read', "1'23", null],
    ['a trailing full stop', '1.599,00.', 1599],
    ['a bare decimal comma', '12,5', 12.5],
  ])('%s: %j', (_name, text, amount) => {
    expect(priceNumber(text)).toBe(amount);
  });

  it.each(continentalSamples)('shownOnPage finds %j as %d, and no shorter figures in it', (text, amount) => {
    expect(shownOnPage(amount, `Price ${text} inc VAT`)).toBe(true);
    // What the British reading of the first figures would give: "1.599" of "1.599,00", "298" of "1 298,00".
    const head = /\d[\d.,]*/.exec(text.replace(/\s/g, ' '))![0];
    const misread = parseFloat(head.replace(/,/g, ''));
    if (!samePrice(misread, amount)) expect(shownOnPage(misread, `Price ${text} inc VAT`), `${misread}`).toBe(false);
  });

  it.each([
    ['the figures before a decimal comma', 1.599, '1.599,00 £', false],
    ['the pence of a continental price', 50, '2.109,50 £', false],
    ['the last group of a spaced price', 298, '1 298,00 £', false],
    ['a spaced price read with its decimal comma', 1298, '1 298,00 £', true],
    ['British prices listed with commas between them', 589.99, '£599.99,£589.99', true],
    ['British prices with a comma and no space', 599.99, '599.99,589.99', true],
  ])('shownOnPage: %s', (_name, price, text, shown) => {
    expect(shownOnPage(price, text)).toBe(shown);
  });

  it('decides a page priced "1.599,00" in its structured data and its text as £1,599.00', () => {
    const page = view('Gold Britannia 1.599,00 £ inc VAT', [product({ price: '1.599,00', priceCurrency: 'GBP' })]);
    // A Britannia at £60/g: melt £1,866.21, so £1,599.00 is 14.3 % under it.
    expect(decidePagePrice(page, row('gold', 'full'), 60).price).toBe(1599);
    // Without a melt value nothing is refused, and the amount is still the one the page says.
    expect(decidePagePrice(page, sovereign, null).price).toBe(1599);
    expect(quantity1Prices('{"quantity": 1, "price": {"inc_vat": "1.599,00"}}')).toEqual([1599]);
  });
});

describe('structured data', () => {
  it('walks products in pre-order and looks no deeper than depth 6', () => {
    const found: Record<string, unknown>[] = [];
    const inner = { '@type': 'Product', name: 'inner' };
    collectProductNodes({ '@type': 'ProductGroup', name: 'outer', hasVariant: [inner] }, found);
    expect(found.map((n) => n.name)).toEqual(['outer', 'inner']);
    for (const [levels, count] of [
      [6, 1],
      [7, 0],
    ] as const) {
      const at: Record<string, unknown>[] = [];
      collectProductNodes(nested(levels, { '@type': 'Product' }), at);
      expect(at, `${levels} levels`).toHaveLength(count);
    }
  });

  it.each([
    [612.4, 612.4],
    ['£1,234.50 inc VAT', 1234.5],
    ['$ 99', 99],
    ['1e3', 1000],
    [0, null],
    [-1, null],
    ['call', null],
    [Infinity, null],
    [null, null],
    [{}, null],
  ])('priceNumber(%j) = %j', (value, expected) => {
    expect(priceNumber(value)).toBe(expected);
  });

  it('takes the currency of the offer, else of its priceSpecification', () => {
    expect(firstOffer([null, 'x', { price: '5', priceSpecification: { priceCurrency: 'eur' } }])).toEqual({ price: 5, currency: 'EUR' });
    expect(firstOffer({ price: 5, priceCurrency: '' })).toEqual({ price: 5, currency: '' });
    expect(firstOffer([{ price: 'n/a' }])).toBeNull();
  });
});

describe('shownOnPage', () => {
  it.each([
    ['commas between groups', 1234.5, 'Now £1,234.50', true],
    ['spaces between groups', 1234.5, 'Now £1 234.50', true],
    ['narrow no-break spaces between groups', 1234.5, '1\u202f234.50 £', true],
    ['the digits inside a larger number', 234.5, 'Now £1,234.50', false],
    ['a longer decimal tail within 0.005', 1234.5, 'Price 1234.5049', true],
    ['a tail 0.006 away', 1234.5, 'Price 1234.506', false],
    ['a further digit after the squeezed amount', 1234.5, '1 234.501 7', false],
    ['no such amount', 599.99, '£599.98', false],
  ])('%s', (_name, price, text, shown) => {
    expect(shownOnPage(price, text)).toBe(shown);
  });

  it('hasPoundPrice allows one white-space character at most', () => {
    expect([hasPoundPrice('£5'), hasPoundPrice('£ 5'), hasPoundPrice('£  5'), hasPoundPrice('25.00 GBP')]).toEqual([
      true,
      true,
      false,
      false,
    ]);
  });

  it('formatGbp writes pounds with British grouping and two decimals', () => {
    expect([formatGbp(1234.5), formatGbp(0.1), formatGbp(1234567.891)]).toEqual(['£1,234.50', '£0.10', '£1,234,567.89']);
  });
});

describe('plausibilityError', () => {
  // 10 g at £10/g: melt £100, so the price is 100 + the premium.
  const gold10 = row('gold', 'custom', 10);
  const silver10 = row('silver', 'custom', 10);
  it.each([
    [gold10, 84.96, "£84.96 is -15.0% vs melt — implausible for bullion, so it wasn't saved. If it's real, enter it manually (✎)"],
    [gold10, 85, null],
    [gold10, 150, null],
    [gold10, 150.01, "£150.01 is +50.0% vs melt — implausible for bullion, so it wasn't saved. If it's real, enter it manually (✎)"],
    [silver10, 179.9, null],
    [gold10, 179.9, "£179.90 is +79.9% vs melt — implausible for bullion, so it wasn't saved. If it's real, enter it manually (✎)"],
    [row('gold', 'unknown'), 1, null],
  ])('%#: £%s', (r, price, message) => {
    expect(plausibilityError(price, r, 10)).toBe(message);
  });

  it('refuses nothing without a per-gram price', () => {
    expect(plausibilityError(1, gold10, null)).toBeNull();
  });
});

describe('quantity1Prices', () => {
  it('reads quoted values with commas, tax first, each price once', () => {
    const text = `{"quantity": 1, "price": {"inc_vat": "1,234.50", "exc_vat": "1,028.75"}}
      {"quantity" : 1 , "price" : {"exc_vat": 1028.75, "inc_vat": 1234.5}}
      {"quantity": 10, "price": {"inc_vat": 1200}} {"quantity": 1.5, "price": {"inc_vat": 1100}}
      {"quantity": 1, "price": {"inc_vat": "£999.00", "tier": {"exc_vat": 5}}}`;
    expect(quantity1Prices(text)).toEqual([1234.5, 1028.75]);
  });
});

describe('tierCluster', () => {
  it.each([
    ['one run', tiers, [599.99, 589.99, 579.99]],
    ['postage and bulk items fall outside melt and top', '£5.00 £599.99 £2,999.00 £589.99', [599.99, 589.99]],
    ['equal prices continue a run, a rise starts one', '£599.99 £599.99 £610.00 £600.00 £590.00', [610, 600, 590]],
    ['equal runs more than 1 % apart are ambiguous', '£599.99 £589.99 then £640.00 £630.00', null],
    ['equal runs less than 1 % apart: the earlier wins', '£599.99 £589.99 then £603.00 £595.00', [599.99, 589.99]],
    ['a fall of more than 3 % breaks a run', '£599.99 £579.00', null],
    ['one price', 'Only £599.99', null],
  ])('%s', (_name, text, expected) => {
    expect(tierCluster(text, sovereign, perGram)).toEqual(expected);
  });

  // A surviving £605.00 would lead the run.
  it.each(['we buy', 'WE\tPAY', 'buyback', 'Buy back', 'buy-back', 'sell to us', 'Sell  my', 'sell your', 'webuyback'])(
    'drops a price after "%s"',
    (words) => {
      expect(tierCluster(`${words} at £605.00${gap}${tiers}`, sovereign, perGram)).toEqual([599.99, 589.99, 579.99]);
    },
  );

  it.each(['buy  back', 'we sold', 'reseller'])('keeps a price after "%s"', (words) => {
    expect(tierCluster(`${words} at £605.00${gap}${tiers}`, sovereign, perGram)).toEqual([605, 599.99, 589.99, 579.99]);
  });
});

describe('page views', () => {
  const html = `<!doctype html><html><head><title>Sovereign</title>
    <SCRIPT TYPE='application/ld+json'> {"@type": "Product"} </SCRIPT>
    <script type=application/ld+json>{"unquoted": true}</script>
    <script data-x="1" type="application/ld+json"></script>
    <style>.price:after { content: "£1.00" }</style>
    <script>var rows = [{"quantity": 1, "price": {"inc_vat": 612.4}}]; document.write("£9.99");</script>
    </head><body><h1>Gold   Sovereign</h1>
<!-- old price £500.00 <script> --><p>Buy one: £612.40</p>
    <noscript>Turn on scripts</noscript><svg><text>£3.00</text></svg><template>£4.00</template></body></html>`;

  it('reads a fetched page inertly: visible text, JSON-LD blocks (empty kept), the whole HTML for rows', () => {
    expect(pageViewFromHtml(html)).toEqual({
      visible: 'Gold Sovereign Buy one: £612.40',
      jsonldBlocks: ['{"@type": "Product"}', ''],
      qty1Source: html,
    });
  });

  it('finds the same blocks as the pattern, and none where a tag is never closed', () => {
    const samples = [
      html,
      '<script type="application/ld+json">{"a":1}<script type="application/ld+json">{"b":2}</script>',
      '<script src=x.js></script><script>s = "<script type=\'application/ld+json\'>{}";</script>',
      '<script<script type="application/ld+json">x</script>',
    ];
    for (const sample of samples) {
      const byPattern = [...sample.matchAll(new RegExp(jsonLdScriptPattern.source, 'gi'))].map((m) => m[1].trim());
      expect(jsonLdContents(sample), sample).toEqual(byPattern);
    }
    expect(jsonLdContents('<script type="application/ld+json">{"a":1}'.repeat(50))).toEqual([]);
    expect(jsonLdContents('<script'.repeat(50))).toEqual([]);
  });

  it('parses at most the cap of markup, scripts, styles and comments not counted', () => {
    const padded = `<p>£1.00</p><script>${'x'.repeat(100)}</script><!--${'y'.repeat(100)}--><p>£2.00</p><p>£3.00</p>`;
    expect(parsableMarkup(padded, 24)).toBe('<p>£1.00</p><p>£2.00</p>');
    expect(parsableMarkup('<p>a</p><!--><p>b</p><!---><p>c</p><style>never closed <p>d</p>')).toBe('<p>a</p><p>b</p><p>c</p>');
    expect(parsableMarkup('<p>a</p><scripts>b</scripts><script >c</script >d')).toBe('<p>a</p><scripts>b</scripts>d');
    const image = `data:image/png;base64,${'A'.repeat(300)}`;
    expect(parsableMarkup(`<img src="${image}"><p>£1.00 data:x</p><img src='data:${'B'.repeat(200)}'>`)).toBe(
      `<img src="data:"><p>£1.00 data:x</p><img src='data:${'B'.repeat(200)}'>`,
    );
    expect(parsableMarkup(`<img src="${image}"><p>£1.00</p>`, 20)).toBe('<img src="data:"><p>');
  });

  it("takes the browser view's report as it is", () => {
    const report = { ok: true, reason: 'prices-found', url: '', title: '', text: '£1.00', jsonld: ['{}'], qty1: ['a', 'b'] };
    expect(pageViewFromHarvest(report)).toEqual({ visible: '£1.00', jsonldBlocks: ['{}'], qty1Source: 'a\nb' });
  });
});
