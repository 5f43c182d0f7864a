// @vitest-environment jsdom
import { fireEvent, render, screen, waitFor, within } from '@testing-library/react';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { DashboardApp } from '../app/dashboard-app';
import type { FeedCalls } from '../feeds/use-feed-refresh';

const working: FeedCalls = {
  spot: async (symbol) => ({ usdPerOz: symbol === 'XAU' ? 2000 : 25, updatedAt: null }),
  fx: async () => ({ rates: { GBP: 0.8 }, date: '2025-03-05' }),
  longTerm: async () => null,
};

afterEach(() => {
  vi.unstubAllGlobals();
});

describe('the holdings panel on the dashboard', () => {
  it('values the ledgers with the derived prices and is locked again when shown anew', async () => {
    localStorage.setItem('merovale-currency-v1', JSON.stringify({ app: 'GBP', ounce: 'USD' }));
    localStorage.setItem('merovale-sov-items-v1', JSON.stringify([{ id: 1, date: '2025-01-01', price: 250, type: 'sov', source: '' }]));
    const { container } = render(<DashboardApp feedCalls={working} />);
    const card = () => container.querySelector<HTMLElement>('.card-holdings')!;
    fireEvent.change(within(card()).getByLabelText('PIN'), { target: { value: '1' } });
    fireEvent.click(within(card()).getByText('Set PIN'));
    await waitFor(() => expect(card().querySelector('.ledger-totals')?.textContent).toBe('7.32g fine · cost £250.00 · intr. £376.67'));

    fireEvent.click(screen.getByTitle('Arrange panels — show, hide and reorder'));
    const toggle = () => container.querySelector<HTMLButtonElement>('.pm-row[data-panel="ledgers"] .pm-toggle')!;
    fireEvent.click(toggle());
    expect(container.querySelector('.card-holdings')).toBeNull();
    fireEvent.click(toggle());
    expect(card().querySelector('.ledger-totals')).toBeNull();
    expect(within(card()).getByLabelText<HTMLInputElement>('PIN').placeholder).toBe('Enter PIN');
  });
});
