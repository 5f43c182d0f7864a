// @vitest-environment jsdom
import { describe, expect, it, vi } from 'vitest';
import { fireEvent, render } from '@testing-library/react';
import { dealerRowsStorageKey, type DealerRow } from '../domain/dealer-rows';
import { FavouriteDealerChip } from './favourite-dealer-chip';

const readAt = new Date(2025, 11, 14, 18, 5).getTime();

function row(over: Partial<DealerRow>): DealerRow {
  return {
    id: 1,
    label: 'Royal Mint',
    url: 'https://example.test/sov',
    metal: 'gold',
    type: 'sov',
    grams: null,
    price: { gbp: 450, at: readAt, method: 'jsonld' },
    alertGbp: null,
    alertDismissed: false,
    fav: true,
    ...over,
  };
}

function chip(rows: DealerRow[], appPerGbp: number | null = 1.15, onRowsChange = vi.fn()) {
  const view = render(<FavouriteDealerChip metal="gold" rows={rows} onRowsChange={onRowsChange} appPerGbp={appPerGbp} appCurrency="EUR" />);
  return { ...view, onRowsChange, el: view.container.querySelector('.fav-dealer') as HTMLElement | null };
}

describe('FavouriteDealerChip', () => {
  it('shows nothing without a priced favourite of the metal', () => {
    expect(chip([row({ price: null })]).el).toBeNull();
    expect(chip([row({ fav: false })]).el).toBeNull();
    expect(chip([row({ metal: 'silver', type: 'britannia' })]).el).toBeNull();
  });

  it('shows the price in the app currency with who and when', () => {
    const { el, container } = chip([row({ alertGbp: 400 })]);
    expect(el!.className).toBe('fav-dealer');
    expect(el!.title).toBe('Royal Mint · Sovereign — your preferred gold dealer, read 14/12, 18:05');
    expect(container.querySelector('.fav-dealer-name')!.textContent).toBe('Royal Mint');
    expect(container.querySelector('.fav-dealer-price')!.textContent).toBe('€517.50');
    expect(container.querySelector('svg.coin title')!.textContent).toBe('Sovereign');
  });

  it('writes pounds, not another currency, while the pound rate is missing', () => {
    const { container, el } = chip([row({ alertGbp: 460 })], null);
    expect(container.querySelector('.fav-dealer-price')!.textContent).toBe('£450.00');
    expect(el!.title).toBe('At or below your £460.00 alarm — click to stop flashing');
  });

  it('flashes at or below the alarm, and a click silences it and stores the rows', () => {
    const other = row({ id: 2, metal: 'silver', type: 'britannia', label: 'Silver shop' });
    const { el, container, onRowsChange } = chip([row({ alertGbp: 450 }), other]);
    expect(el!.className).toBe('fav-dealer fav-dealer-clickable');
    expect(container.querySelector('.fav-dealer-price')!.className).toBe('fav-dealer-price dealer-alert');
    expect(el!.title).toBe('At or below your €517.50 alarm — click to stop flashing');
    fireEvent.click(el!);
    const next = onRowsChange.mock.calls[0][0] as DealerRow[];
    expect(next[0].alertDismissed).toBe(true);
    expect(next[1]).toBe(other);
    expect(JSON.parse(localStorage.getItem(dealerRowsStorageKey)!)[0].alertDismissed).toBe(true);
  });

  it('ignores a click without an active alarm', () => {
    const { el, onRowsChange } = chip([row({ alertGbp: 449.99 })]);
    fireEvent.click(el!);
    expect(onRowsChange).not.toHaveBeenCalled();
    expect(localStorage.getItem(dealerRowsStorageKey)).toBeNull();
  });
});
