// @vitest-environment jsdom
import { render, waitFor } from '@testing-library/react';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { DashboardApp } from '../app/dashboard-app';
import type { FeedCalls } from '../feeds/use-feed-refresh';

const working: FeedCalls = {
  spot: async (symbol) => ({ usdPerOz: symbol === 'XAU' ? 2000 : 25, updatedAt: null }),
  fx: async () => ({ rates: { GBP: 0.8 }, date: '2025-03-05' }),
  longTerm: async () => null,
};

const failing: FeedCalls = {
  spot: async () => Promise.reject(new Error('offline')),
  fx: async () => Promise.reject(new Error('offline')),
  longTerm: async () => Promise.reject(new Error('offline')),
};

afterEach(() => {
  vi.unstubAllGlobals();
});

describe('the metal panels on the dashboard', () => {
  it('show both cards with their prices after the first refresh', async () => {
    localStorage.setItem('merovale-currency-v1', JSON.stringify({ app: 'GBP', ounce: 'USD' }));
    const { container } = render(<DashboardApp feedCalls={working} />);
    // The change shows once the day's first reading has been taken.
    await waitFor(() => expect(container.querySelector('.card-gold .gbp-row')?.textContent).toBe('£51.44 /g+0.00%?'));
    expect(container.querySelector('.card-gold .price')?.textContent).toBe('US$2,000.00/oz');
    expect(container.querySelector('.card-gold .intrinsic-row')?.textContent).toBe('Sovereign intrinsic £376.67');
    expect(container.querySelector('.card-silver .intrinsic-row')?.textContent).toBe('£20.00 /oz');
  });

  it('show "feed down" when every feed fails on the first refresh', async () => {
    const { container } = render(<DashboardApp feedCalls={failing} />);
    // The metal cards' lines only: other panels have pending lines of their own.
    const pending = () => [...container.querySelectorAll('.card-gold .pending, .card-silver .pending')].map((e) => e.textContent);
    expect(pending()).toEqual(['loading…', 'loading…']);
    await waitFor(() => expect(pending()).toEqual(['feed down', 'feed down']));
  });
});
