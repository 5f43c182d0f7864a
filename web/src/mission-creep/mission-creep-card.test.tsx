// @vitest-environment jsdom
import { fireEvent, render, screen, within } from '@testing-library/react';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { chartReply } from '../testing/chart-reply';
import { json, stubFetch } from '../testing/fetch-stub';
import { MissionCreepCard } from './mission-creep-card';
import type { Tracker } from './tracker-store';
import { flushDrawn as flush } from '../testing/flush';

const day = 86_400;
const nowS = Math.floor(Date.now() / 1000);
/** A reply of `n` daily closes ending today, the last one `last`. */
const closes = (last: number, meta: Record<string, unknown> = {}, n = 5) =>
  json(
    chartReply({
      times: Array.from({ length: n }, (_, i) => nowS - (n - 1 - i) * day),
      closes: Array.from({ length: n }, (_, i) => last - (n - 1 - i)),
      meta,
    }),
  );

/** Answers held until the test releases them, by request URL. */
function heldFetch() {
  const held: { url: URL; release(response: Response): void }[] = [];
  stubFetch((url) => new Promise<Response>((release) => held.push({ url, release })));
  const take = (match: (url: URL) => boolean) => {
    const i = held.findIndex((h) => match(h.url));
    if (i < 0) throw new Error(`no request held for that: ${held.map((h) => h.url.href).join(', ')}`);
    return held.splice(i, 1)[0];
  };
  return { held, take };
}

const tracker = (symbol: string, over: Partial<Tracker> = {}): Tracker => ({
  id: `t-${symbol}`,
  symbol,
  name: `${symbol} plc`,
  currency: 'USD',
  range: '1y',
  ...over,
});
const storeTrackers = (list: Tracker[]) => localStorage.setItem('merovale-mc-trackers-v1', JSON.stringify(list));
const symbolOf = (url: URL) => decodeURIComponent(url.pathname.split('/').pop() ?? '');
const rangeOf = (url: URL) => url.searchParams.get('range');

const row = (symbol: string) => screen.getByText(symbol, { selector: '.mc-item-symbol' }).closest('li')!;
const priceLine = (symbol: string) => row(symbol).querySelector('.mc-item-price-row')!.textContent;

afterEach(() => {
  vi.unstubAllGlobals();
});

describe('MissionCreepCard forms', () => {
  it('the hint shows while there are no trackers and the add form is closed', () => {
    stubFetch(() => json({}, 404));
    const { container } = render(<MissionCreepCard refreshTick={0} />);
    const hint = () => container.querySelector('.mc-empty');
    expect(hint()?.textContent).toBe('Track stocks, ETFs and indices alongside your stack. Add symbols likeAAPL, VWRP.L, or ^FTSE.');
    expect([...hint()!.querySelectorAll('code')].map((c) => c.textContent)).toEqual(['AAPL', 'VWRP.L', '^FTSE']);
    fireEvent.click(screen.getByText('＋ add'));
    expect(hint()).toBeNull();
    fireEvent.click(screen.getByText('close'));
    expect(hint()).not.toBeNull();
  });

  it('the add button stays disabled and Enter does nothing while the field holds only blanks', () => {
    const urls = stubFetch(() => json({}, 404));
    render(<MissionCreepCard refreshTick={0} />);
    fireEvent.click(screen.getByText('＋ add'));
    const input = screen.getByPlaceholderText('Symbol or name (AAPL, VWRP.L, ^FTSE, gold mining…)');
    expect(document.activeElement).toBe(input);
    fireEvent.change(input, { target: { value: '   ' } });
    expect(screen.getByRole('button', { name: 'add' })).toHaveProperty('disabled', true);
    fireEvent.submit(input.closest('form')!);
    expect(urls).toEqual([]);
    expect(document.querySelector('.mc-error')).toBeNull();
  });

  it('⚙ closes the add form and opens the source form; a second click closes it', () => {
    stubFetch(() => json({}, 404));
    const { container } = render(<MissionCreepCard refreshTick={0} />);
    fireEvent.click(screen.getByText('＋ add'));
    fireEvent.click(screen.getByTitle('Source settings'));
    expect(container.querySelector('.mc-add-form')).toBeNull();
    expect(container.querySelector('.mc-config')).not.toBeNull();
    expect(screen.getByText('＋ add')).toBeTruthy();
    fireEvent.click(screen.getByTitle('Source settings'));
    expect(container.querySelector('.mc-config')).toBeNull();
  });

  it('a symbol not found offers suggestions; picking one adds it and closes the form', async () => {
    const search = {
      quotes: [
        { symbol: 'NEM', quoteType: 'EQUITY', longname: 'Newmont Corporation', exchange: 'NYQ' },
        { symbol: 'GDX', quoteType: 'ETF', shortname: 'VanEck Gold Miners', exchange: 'PCX' },
      ],
    };
    const urls = stubFetch((url) => {
      if (url.pathname === '/v1/finance/search') return json(search);
      return symbolOf(url) === 'NEM'
        ? closes(40, { symbol: 'NEM', currency: 'USD', longName: 'Newmont Corporation', previousClose: 38 })
        : json({}, 404);
    });
    const { container } = render(<MissionCreepCard refreshTick={0} />);
    fireEvent.click(screen.getByText('＋ add'));
    const input = screen.getByPlaceholderText(/Symbol or name/);
    fireEvent.change(input, { target: { value: 'gold mining' } });
    fireEvent.submit(input.closest('form')!);
    expect(screen.getByRole('button', { name: 'checking…' })).toHaveProperty('disabled', true);
    expect(await screen.findByText('symbol not found — did you mean…')).toBeTruthy();
    expect((input as HTMLInputElement).value).toBe('gold mining');
    const picks = container.querySelectorAll('.mc-suggestion');
    expect([...picks].map((p) => [...p.children].map((c) => c.textContent))).toEqual([
      ['NEM', 'Newmont Corporation', 'NYQ · equity'],
      ['GDX', 'VanEck Gold Miners', 'PCX · etf'],
    ]);
    fireEvent.click(picks[0]);
    expect(await screen.findByText('NEM', { selector: '.mc-item-symbol' })).toBeTruthy();
    expect(container.querySelector('.mc-add-form')).toBeNull();
    expect(await within(row('NEM')).findByText('$40.00')).toBeTruthy();
    expect(priceLine('NEM')).toBe('$40.00▲ $2.0000 (+5.26%)');
    expect(row('NEM').querySelector('polyline')).not.toBeNull();
    expect(JSON.parse(localStorage.getItem('merovale-mc-trackers-v1')!)).toMatchObject([
      { symbol: 'NEM', name: 'Newmont Corporation', currency: 'USD', range: '1y' },
    ]);
    expect(urls.filter((u) => u.includes('/chart/NEM'))).toHaveLength(2);
  });
});

describe('MissionCreepCard rows', () => {
  it('shows cached prices before any answer, then each answer or its failure', async () => {
    storeTrackers([tracker('VWRP.L', { currency: 'GBp' }), tracker('DOWN'), tracker('FLAT', { currency: 'DKK' }), tracker('NOPREV')]);
    const cachedQuote = { price: 98.7, previousClose: 98, changeAbs: 0.7, changePct: 0.714 };
    localStorage.setItem(
      'merovale-mc-cache-v1',
      JSON.stringify({
        't-VWRP.L::1y': { quote: cachedQuote, history: [], currency: 'GBp', updatedAt: 1 },
        't-DOWN::1y': { quote: cachedQuote, history: [], currency: 'USD', updatedAt: 1 },
      }),
    );
    const { take } = heldFetch();
    render(<MissionCreepCard refreshTick={0} />);
    expect(priceLine('VWRP.L')).toBe('98.70 p · £0.99▲ 0.70 p (+0.71%)');
    expect(priceLine('FLAT')).toBe('loading…');

    await flush();
    take((u) => symbolOf(u) === 'VWRP.L').release(closes(523.4, { regularMarketPrice: 523.4, previousClose: 530 }));
    await flush();
    take((u) => symbolOf(u) === 'DOWN').release(json({ chart: { result: null } }, 503));
    await flush();
    take((u) => symbolOf(u) === 'FLAT').release(closes(42, { regularMarketPrice: 42, previousClose: 42 }));
    await flush();
    take((u) => symbolOf(u) === 'NOPREV').release(closes(10, { previousClose: 0 }));
    await flush();

    expect(priceLine('VWRP.L')).toBe('523.40 p · £5.23▼ 6.60 p (−1.25%)');
    expect(priceLine('DOWN')).toBe('feed down (HTTP 503 from query1.finance.yahoo.com)');
    expect(row('DOWN').querySelector('polyline')).toBeNull();
    expect(priceLine('FLAT')).toBe('42.00▲ 0.0000 (+0.00%)');
    expect(row('FLAT').querySelector<HTMLElement>('.mc-item-change')!.style.color).toBe('var(--up)');
    expect(priceLine('NOPREV')).toBe('loading…');
    expect(row('NOPREV').querySelector('polyline')).not.toBeNull();
    expect([...row('FLAT').querySelectorAll('.range-btn')].map((b) => b.textContent)).toEqual(['6M', '1Y', '5Y', '10Y', '20Y', 'All']);
  });

  it('a quick 1Y, 5Y, 1Y ends on 1Y data whatever order the answers come in', async () => {
    storeTrackers([tracker('AAPL')]);
    const { take } = heldFetch();
    render(<MissionCreepCard refreshTick={0} />);
    await flush();
    const first1y = take((u) => rangeOf(u) === '1y');
    const button = (label: string) => within(row('AAPL')).getByText(label, { selector: '.range-btn' });
    fireEvent.click(button('5Y'));
    fireEvent.click(button('1Y'));
    await flush();
    const fiveYears = take((u) => rangeOf(u) === '5y');
    const second1y = take((u) => rangeOf(u) === '1y');
    fiveYears.release(closes(555, { previousClose: 500 }));
    await flush();
    expect(priceLine('AAPL')).toBe('loading…');
    second1y.release(closes(110, { previousClose: 100 }));
    await flush();
    first1y.release(closes(101, { previousClose: 100 }));
    await flush();
    expect(priceLine('AAPL')).toBe('$110.00▲ $10.00 (+10.00%)');
    expect(button('1Y').className).toBe('range-btn active');
    expect(Object.keys(JSON.parse(localStorage.getItem('merovale-mc-cache-v1')!) as object).sort()).toEqual(['t-AAPL::1y', 't-AAPL::5y']);
  });

  it('a tracker stored with the range 24h draws its answer and keeps its stored range', async () => {
    storeTrackers([tracker('AAPL', { range: '24h' })]);
    const { take } = heldFetch();
    render(<MissionCreepCard refreshTick={0} />);
    await flush();
    const asked = take(() => true);
    expect([rangeOf(asked.url), asked.url.searchParams.get('interval')]).toEqual(['5d', '5m']);
    asked.release(closes(110, { previousClose: 100 }));
    await flush();
    expect(priceLine('AAPL')).toBe('$110.00▲ $10.00 (+10.00%)');
    expect(row('AAPL').querySelector('polyline')).not.toBeNull();
    expect(row('AAPL').textContent).not.toContain('24h…');
    expect(row('AAPL').querySelector('.range-btn.active')).toBeNull();
    expect(JSON.parse(localStorage.getItem('merovale-mc-trackers-v1')!)).toMatchObject([{ range: '24h' }]);
  });

  it('a range with a cache entry shows it at once; the answer then replaces it', async () => {
    storeTrackers([tracker('AAPL')]);
    localStorage.setItem(
      'merovale-mc-cache-v1',
      JSON.stringify({
        't-AAPL::5y': { quote: { price: 7, previousClose: 5, changeAbs: 2, changePct: 40 }, history: [], currency: 'USD', updatedAt: 1 },
      }),
    );
    const { take } = heldFetch();
    render(<MissionCreepCard refreshTick={0} />);
    await flush();
    take((u) => rangeOf(u) === '1y').release(closes(101, { previousClose: 100 }));
    await flush();
    fireEvent.click(within(row('AAPL')).getByText('5Y'));
    expect(priceLine('AAPL')).toBe('$7.00▲ $2.0000 (+40.00%)');
    await flush();
    take((u) => rangeOf(u) === '5y').release(closes(120, { previousClose: 100 }));
    await flush();
    expect(priceLine('AAPL')).toBe('$120.00▲ $20.00 (+20.00%)');
    expect(JSON.parse(localStorage.getItem('merovale-mc-trackers-v1')!)).toMatchObject([{ range: '5y' }]);
  });

  it('a new refresh tick starts a new run', async () => {
    storeTrackers([tracker('A'), tracker('B')]);
    const urls = stubFetch(() => closes(10));
    const { rerender } = render(<MissionCreepCard refreshTick={0} />);
    await flush();
    await flush();
    rerender(<MissionCreepCard refreshTick={1000} />);
    await flush();
    await flush();
    expect(urls.map((u) => symbolOf(new URL(u)))).toEqual(['A', 'B', 'A', 'B']);
  });

  it('removing a tracker drops its row, its stored record and its cache entries', async () => {
    storeTrackers([tracker('A'), tracker('B')]);
    stubFetch(() => closes(10));
    render(<MissionCreepCard refreshTick={0} />);
    await flush();
    await flush();
    fireEvent.click(screen.getByLabelText('Remove A'));
    expect(screen.queryByText('A', { selector: '.mc-item-symbol' })).toBeNull();
    expect(JSON.parse(localStorage.getItem('merovale-mc-trackers-v1')!)).toMatchObject([{ symbol: 'B' }]);
    expect(Object.keys(JSON.parse(localStorage.getItem('merovale-mc-cache-v1')!) as object)).toEqual(['t-B::1y']);
  });

  it('a list that cannot be stored says so', async () => {
    storeTrackers([tracker('A')]);
    stubFetch(() => closes(10));
    vi.spyOn(Storage.prototype, 'setItem').mockImplementation(() => {
      throw new DOMException('full', 'QuotaExceededError');
    });
    render(<MissionCreepCard refreshTick={0} />);
    fireEvent.click(screen.getByLabelText('Remove A'));
    expect(screen.getByText(/could not be saved on this device/)).toBeTruthy();
    vi.restoreAllMocks();
  });
});

describe('MissionCreepCard source', () => {
  it('the template is applied when committed, not at each keystroke', async () => {
    storeTrackers([tracker('A'), tracker('B')]);
    const urls = stubFetch(() => closes(10));
    render(<MissionCreepCard refreshTick={0} />);
    await flush();
    await flush();
    urls.length = 0;
    fireEvent.click(screen.getByTitle('Source settings'));
    fireEvent.change(screen.getByRole('combobox'), { target: { value: 'custom' } });
    await flush();
    expect(priceLine('A')).toBe('feed down (no url configured)');
    expect(priceLine('B')).toBe('feed down (no url configured)');

    const field = screen.getByPlaceholderText('https://…/{symbol}?range={range}&interval={interval}');
    for (const typed of ['h', 'https://q.exa', 'https://q.example/{symbol}?r={range}'])
      fireEvent.change(field, { target: { value: typed } });
    await flush();
    expect(urls).toEqual([]);
    fireEvent.blur(field);
    await flush();
    await flush();
    expect(urls).toEqual(['https://q.example/A?r=1y', 'https://q.example/B?r=1y']);
    expect(JSON.parse(localStorage.getItem('merovale-mc-provider-v1')!)).toEqual({
      provider: 'custom',
      customUrl: 'https://q.example/{symbol}?r={range}',
    });

    fireEvent.change(field, { target: { value: 'https://r.example/{symbol}' } });
    fireEvent.keyDown(field, { key: 'Enter' });
    await flush();
    await flush();
    expect(urls.slice(2)).toEqual(['https://r.example/A', 'https://r.example/B']);
  });

  it('restore default goes back to the chart service with the template emptied; the form closing commits a pending edit', async () => {
    localStorage.setItem('merovale-mc-provider-v1', JSON.stringify({ provider: 'custom', customUrl: 'https://q.example/{symbol}' }));
    stubFetch(() => closes(10));
    render(<MissionCreepCard refreshTick={0} />);
    fireEvent.click(screen.getByTitle('Source settings'));
    fireEvent.change(screen.getByDisplayValue('https://q.example/{symbol}'), { target: { value: 'https://half.typed/{symbol}' } });
    fireEvent.click(screen.getByText('done'));
    expect(JSON.parse(localStorage.getItem('merovale-mc-provider-v1')!)).toEqual({
      provider: 'custom',
      customUrl: 'https://half.typed/{symbol}',
    });
    fireEvent.click(screen.getByTitle('Source settings'));
    fireEvent.click(screen.getByText('restore default'));
    expect(JSON.parse(localStorage.getItem('merovale-mc-provider-v1')!)).toEqual({ provider: 'yahoo', customUrl: '' });
    expect(screen.queryByPlaceholderText(/range=\{range\}/)).toBeNull();
  });
});
