// @vitest-environment jsdom
import { beforeEach, describe, expect, it } from 'vitest';
import { act, renderHook } from '@testing-library/react';
import { type MemoryStorage, useMemoryStorage } from '../testing/memory-storage';
import { ledgerStorageKeys } from './ledger-store';
import { type HoldingItem } from './ledgers';
import { useHoldingsCard } from './use-holdings-card';

let storage: MemoryStorage;
beforeEach(() => {
  storage = useMemoryStorage();
});

const inputs = { goldPerG: 80, silverPerG: 0.8, currency: 'GBP' };
const item = (id: number) => ({ id, date: '2025-01-01', price: 100 * id, type: 'sov', source: '' });
const stored = () => JSON.parse(storage.getItem(ledgerStorageKeys.sov) ?? '[]') as HoldingItem[];

describe('useHoldingsCard', () => {
  // The rows keep the handlers of an earlier draw; each change must build on the one before it.
  it('keeps every change made through the same handlers before the card draws again', () => {
    storage.setItem(ledgerStorageKeys.sov, JSON.stringify([item(1), item(2), item(3)]));
    const { result } = renderHook(() => useHoldingsCard(inputs));
    const { deleteItem, editSource } = result.current;
    act(() => {
      deleteItem('sov', 1);
      editSource('sov', 2, 'Royal Mint');
      deleteItem('sov', 3);
    });
    expect(result.current.ledgers.sov).toEqual([{ ...item(2), source: 'Royal Mint' }]);
    expect(stored()).toEqual([{ ...item(2), source: 'Royal Mint' }]);
    expect(result.current.deleteItem).toBe(deleteItem);
  });

  it('adds what was typed in the same event as the typing', () => {
    const { result } = renderHook(() => useHoldingsCard(inputs));
    act(() => {
      result.current.changeForm({ price: '250', quantity: '2', date: '2025-03-01' });
      result.current.add();
    });
    expect(stored().map((i) => [i.price, i.date])).toEqual([
      [250, '2025-03-01'],
      [250, '2025-03-01'],
    ]);
    expect(result.current.form).toMatchObject({ price: '', quantity: '1', date: '2025-03-01' });
  });

  it('submits the PIN typed in the same event as the Enter, and keeps it locked for a wrong one', () => {
    const { result } = renderHook(() => useHoldingsCard(inputs));
    act(() => {
      result.current.typePin('2468');
      result.current.submitPin();
    });
    expect(result.current.pin).toMatchObject({ unlocked: true, pinText: '' });
    act(() => result.current.lock());
    act(() => {
      result.current.typePin('1111');
      result.current.submitPin();
    });
    expect(result.current.pin).toMatchObject({ unlocked: false, pinText: '', pinError: 'Incorrect PIN' });
    act(() => {
      result.current.typePin('2468');
      result.current.submitPin();
    });
    expect(result.current.pin).toMatchObject({ unlocked: true, pinError: '' });
  });

  it('leaves an unreadable ledger as stored until a change gives it items', () => {
    storage.setItem(ledgerStorageKeys.sov, '[{"id": 1, "price"');
    const { result } = renderHook(() => useHoldingsCard(inputs));
    expect(result.current.unreadableLedgers).toEqual(['sov']);
    act(() => {
      result.current.replaceLedgers({ sov: [], goldOther: [item(4)], silver: [] });
    });
    expect(storage.getItem(ledgerStorageKeys.sov)).toBe('[{"id": 1, "price"');
    expect(result.current.unreadableLedgers).toEqual(['sov']);
    act(() => {
      result.current.replaceLedgers({ sov: [item(5)], goldOther: [item(4)], silver: [] });
    });
    expect(stored()).toEqual([item(5)]);
    expect(result.current.unreadableLedgers).toEqual([]);
  });
});
