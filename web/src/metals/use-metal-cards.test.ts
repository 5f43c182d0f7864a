// @vitest-environment jsdom
import { afterEach, describe, expect, it, vi } from 'vitest';
import { act, renderHook, waitFor } from '@testing-library/react';
import { defaultFeedSettings } from '../domain/feed-settings';
import type { FeedSettings } from '../domain/feed-types';
import * as ohlc24h from '../domain/ohlc-24h';
import { sessionOpenKey } from './session-open';
import { useMetalCards, type MetalCardFeeds } from './use-metal-cards';

const currency = { app: 'GBP', ounce: 'USD' };
const fx = { rates: { GBP: 0.8 }, date: '' };
const quote = (usdPerOz: number) => ({ usdPerOz, updatedAt: null });

function withHistory(): FeedSettings {
  const s = defaultFeedSettings();
  return { ...s, goldLt: { ...s.goldLt, provider: 'gold-api-history', apiKey: 'k' } };
}

afterEach(() => {
  vi.restoreAllMocks();
  vi.useRealTimers();
});

describe('useMetalCards', () => {
  it('records the first reading when the pound price becomes known and keeps it through the day', () => {
    const settings = defaultFeedSettings();
    const { result, rerender } = renderHook((feeds: MetalCardFeeds) => useMetalCards(feeds, currency, settings, null), {
      initialProps: { gold: quote(2000), silver: null, fx: null } as MetalCardFeeds,
    });
    expect(result.current.sessionOpens.gold).toBeNull();
    rerender({ gold: quote(2000), silver: null, fx });
    const first = result.current.sessionOpens.gold!;
    expect(first.gbpPerG).toBeCloseTo(51.441, 3);
    rerender({ gold: quote(1990), silver: null, fx });
    expect(result.current.sessionOpens.gold).toEqual(first);
    expect(result.current.sessionOpens.silver).toBeNull();
    expect(JSON.parse(localStorage.getItem(sessionOpenKey)!)).toEqual({ gold: first });
  });

  it('asks for the 24-hour summary only for a 24h range with a source, and drops a stale answer', async () => {
    let resolveFirst: (v: ohlc24h.Ohlc24h) => void = () => {};
    const fetch = vi
      .spyOn(ohlc24h, 'fetchOhlc24h')
      .mockImplementationOnce(() => new Promise((r) => (resolveFirst = r)))
      .mockResolvedValue({ open: 1, high: 2, low: 1, close: 2, changePct: 100, at: 2 });
    localStorage.setItem('merovale-lt-range-gold-v1', '24h');
    localStorage.setItem('merovale-lt-range-silver-v1', '24h');
    const settings = withHistory();
    const feeds = { gold: null, silver: null, fx: null };
    const { result, rerender } = renderHook(({ refreshed }) => useMetalCards(feeds, currency, settings, refreshed), {
      initialProps: { refreshed: null as number | null },
    });
    // Silver's slot is off, so only gold asks.
    expect(fetch).toHaveBeenCalledTimes(1);
    rerender({ refreshed: 1 });
    await waitFor(() => expect(result.current.ohlc.gold?.at).toBe(2));
    await act(async () => resolveFirst({ open: 1, high: 1, low: 1, close: 1, changePct: 0, at: 1 }));
    expect(result.current.ohlc.gold?.at).toBe(2);

    act(() => result.current.setRange('gold', '5y'));
    expect(localStorage.getItem('merovale-lt-range-gold-v1')).toBe('5y');
    rerender({ refreshed: 2 });
    expect(fetch).toHaveBeenCalledTimes(2);
  });
});
