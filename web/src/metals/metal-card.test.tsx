// @vitest-environment jsdom
import { describe, expect, it, onTestFinished, vi } from 'vitest';
import { fireEvent, render } from '@testing-library/react';
import type { FeedChoice } from '../domain/feed-types';
import { recentSampleCount } from '../domain/spot-idb';
import { dealerRow } from '../testing/dealer-row';
import { MetalCard, intradaySampleCount, type MetalCardProps } from './metal-card';
import { derivePrices } from './metal-prices';

const off: FeedChoice = { provider: 'off', customUrl: '', aiUrl: '', apiKey: '' };
const history: FeedChoice = { provider: 'gold-api-history', customUrl: '', aiUrl: '', apiKey: 'key' };
const custom: FeedChoice = { provider: 'custom', customUrl: 'https://example.test/c', aiUrl: '', apiKey: '' };
const now = Date.now();
const series = [
  { t: now - 3 * 365 * 86_400_000, price: 1800 },
  { t: now - 86_400_000, price: 2000 },
];

function props(over: Partial<MetalCardProps> = {}): MetalCardProps {
  const gold = { usdPerOz: 2000, updatedAt: null };
  const currency = { app: 'GBP', ounce: 'USD' };
  return {
    metal: 'gold',
    spot: { data: gold, error: null },
    longTerm: { data: null, error: null },
    longTermChoice: off,
    prices: derivePrices({ gold, silver: null, fx: { rates: { GBP: 0.8 }, date: '' } }, currency),
    currency,
    sessionOpen: null,
    rangeKey: '10y',
    onRangeChange: () => {},
    ohlc: null,
    samples: [],
    dealerRows: [],
    onDealerRowsChange: () => {},
    ...over,
  };
}

const text = (root: HTMLElement, sel: string) => root.querySelector(sel)?.textContent ?? null;

describe('MetalCard', () => {
  it('shows the headline per ounce, the per-gram price and the sovereign value', () => {
    const { container } = render(<MetalCard {...props()} />);
    expect(text(container, '.card-label')).toBe('GOLD');
    expect(text(container, '.price')).toBe('US$2,000.00/oz');
    expect(text(container, '.gbp-row')).toBe('£51.44 /g');
    expect(text(container, '.intrinsic-row')).toBe('Sovereign intrinsic £376.67');
    expect(container.querySelector('.ai-tag')).toBeNull();
  });

  it('shows a silver ounce in the app currency and tags an AI reading', () => {
    const silver = { usdPerOz: 25, updatedAt: null, viaAi: true as const };
    const currency = { app: 'EUR', ounce: 'EUR' };
    const prices = derivePrices({ gold: null, silver, fx: { rates: { EUR: 0.9, GBP: 0.8 }, date: '' } }, currency);
    const { container } = render(<MetalCard {...props({ metal: 'silver', spot: { data: silver, error: null }, prices, currency })} />);
    expect(container.querySelector('.card-label')?.className).toBe('card-label label-silver');
    expect(text(container, '.price')).toBe('€22.50/ozAI');
    expect(container.querySelector('.ai-tag')?.getAttribute('title')).toBe('Read by AI from your fallback page');
    expect(text(container, '.intrinsic-row')).toBe('€22.50 /oz');
  });

  it('shows the day change in the down colour with its tooltip', () => {
    const open = { day: '2025-03-05', gbpPerG: 52, at: new Date(2025, 2, 5, 7, 5).getTime() };
    const { container } = render(<MetalCard {...props({ sessionOpen: open })} />);
    const row = container.querySelector('.gbp-row')!;
    expect(row.className).toBe('gbp-row gbp-down');
    expect(text(container, '.gbp-pct')).toBe('\u22121.07%');
    expect(row.getAttribute('title')).toBe("Fallen within today's session — today's first reading was £52.00 /g at 07:05");
    fireEvent.click(container.querySelector('.pct-help-btn')!);
    expect(container.querySelector('.pct-note')?.getAttribute('title')).toBe('');
  });

  it('shows no change and an unchanged tooltip without the pound rate', () => {
    const currency = { app: 'EUR', ounce: 'USD' };
    const gold = { usdPerOz: 2000, updatedAt: null };
    const prices = derivePrices({ gold, silver: null, fx: { rates: { EUR: 0.9 }, date: '', viaAi: true } }, currency);
    const open = { day: '2025-03-05', gbpPerG: 52, at: new Date(2025, 2, 5, 7, 5).getTime() };
    const { container } = render(<MetalCard {...props({ prices, currency, sessionOpen: open })} />);
    expect(container.querySelector('.gbp-pct')).toBeNull();
    expect(container.querySelector('.gbp-row')?.getAttribute('title')).toBe(
      "Unchanged so far today — today's first reading was £52.00 /g at 07:05",
    );
  });

  it('hides the per-gram line without the app rate and falls back to USD without the headline rate', () => {
    const currency = { app: 'JPY', ounce: 'CHF' };
    const gold = { usdPerOz: 2000, updatedAt: null };
    const prices = derivePrices({ gold, silver: null, fx: { rates: { GBP: 0.8 }, date: '' } }, currency);
    const { container } = render(<MetalCard {...props({ prices, currency })} />);
    expect(text(container, '.price')).toBe('US$2,000.00/oz');
    expect(container.querySelector('.gbp-row')).toBeNull();
    expect(container.querySelector('.intrinsic-row')).toBeNull();
  });

  it.each([
    [null, 'loading…'],
    ['HttpError: HTTP 503 from api.gold-api.com', 'feed down'],
  ])('without a price and error %s reads %s', (error, pending) => {
    const { container } = render(<MetalCard {...props({ spot: { data: null, error } })} />);
    expect(text(container, '.pending')).toBe(pending);
    expect(container.querySelector('.price')).toBeNull();
    expect(container.querySelector('.chart-building')).not.toBeNull();
  });

  it("holds the preferred dealer's chip in the price room without its tooltip or click", () => {
    // The room is laid out in a first frame: its chip must not build the
    // date formatter its tooltip needs (the page's first, the dearest).
    const built = vi.spyOn(Intl, 'DateTimeFormat');
    onTestFinished(() => built.mockRestore());
    const onDealerRowsChange = vi.fn();
    const favourite = dealerRow({ label: 'Royal Mint', price: { gbp: 450, at: now, method: 'jsonld' }, alertGbp: 460, fav: true });
    const { container } = render(
      <MetalCard {...props({ spot: { data: null, error: null }, dealerRows: [favourite], onDealerRowsChange })} />,
    );
    const chip = container.querySelector<HTMLElement>('.price-room .fav-dealer')!;
    expect(chip.textContent).toBe('SovereignRoyal Mint£450.00');
    // Drawn as the real chip will be, alarm and all, so the room has its width.
    expect(chip.className).toBe('fav-dealer fav-dealer-clickable');
    expect(chip.hasAttribute('title')).toBe(false);
    expect(chip.hasAttribute('role')).toBe(false);
    fireEvent.click(chip);
    expect(onDealerRowsChange).not.toHaveBeenCalled();
    expect(built).not.toHaveBeenCalled();
  });

  it('puts the long-term note in the corner instead of the sparkline', () => {
    const { container } = render(
      <MetalCard {...props({ longTermChoice: history, longTerm: { data: null, error: 'HttpError: HTTP 403 from api.gold-api.com' } })} />,
    );
    expect(container.querySelector('.card-topright')?.className).toBe('card-topright lt-note');
    expect(text(container, '.lt-note')).toBe('history: key rejected — see ⚙');
    expect(container.querySelector('.range-buttons')).toBeNull();
  });

  it('shows a stored 24h as 10Y without an OHLC source, and offers 24H with one', () => {
    const onRangeChange = vi.fn();
    const customCard = render(
      <MetalCard {...props({ longTermChoice: custom, longTerm: { data: series, error: null }, rangeKey: '24h', onRangeChange })} />,
    );
    const buttons = [...customCard.container.querySelectorAll('.range-btn')].map((b) => b.textContent);
    expect(buttons).toEqual(['6M', '1Y', '5Y', '10Y', '20Y', 'All']);
    expect(text(customCard.container, '.range-btn.active')).toBe('10Y');
    expect(customCard.container.querySelector('polyline')).not.toBeNull();
    fireEvent.click(customCard.getByText('5Y'));
    expect(onRangeChange).toHaveBeenCalledWith('5y');
    customCard.unmount();

    const historyCard = render(
      <MetalCard {...props({ longTermChoice: history, longTerm: { data: series, error: null }, rangeKey: '24h' })} />,
    );
    expect(text(historyCard.container, '.range-btn')).toBe('24H');
    expect(text(historyCard.container, '.longterm-pending')).toBe('24h…');
  });

  it('hands the intraday chart only the newest 120 samples', () => {
    const start = Date.UTC(2025, 2, 3, 0, 0);
    const samples = Array.from({ length: 500 }, (_, i) => ({ time: start + i * 300_000, price: i < 380 ? 9999 : 2000 + i }));
    const { container } = render(<MetalCard {...props({ samples })} />);
    // The old samples' 9,999 would be the high if they were drawn.
    expect(text(container, '.chart-hi')).toBe('H US$2,499.00');
    expect(text(container, '.chart-lo')).toBe('L US$2,380.00');
  });

  it('draws no more samples than the page reads before its first frame', () => {
    expect(intradaySampleCount).toBeLessThanOrEqual(recentSampleCount);
  });
});
