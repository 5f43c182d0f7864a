import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import {
  applyCheckResult,
  createAutoRecheck,
  dueDealerRows,
  firstRecheckDelayMs,
  recheckAgeMs,
  recheckTickMs,
  scheduleAutoRechecks,
  sortDealerRowsForDisplay,
  type AutoRecheckDeps,
} from './dealer-checks';
import type { DealerRow } from '../domain/dealer-rows';
import { dealerRow } from '../testing/dealer-row';

const minute = 60_000;
const now = 1_000 * recheckAgeMs;
const readAt = (ago: number) => ({ gbp: 450, at: now - ago, method: 'jsonld' as const });

describe('dueDealerRows', () => {
  it.each([
    ['unpriced, never attempted', null, undefined, true],
    ['read 29 minutes ago', readAt(29 * minute), undefined, false],
    ['read exactly 30 minutes ago', readAt(30 * minute), undefined, true],
    ['unpriced, attempted 29 minutes ago', null, now - 29 * minute, false],
    ['unpriced, attempted 30 minutes ago', null, now - 30 * minute, true],
    ['old reading, attempted a minute ago', readAt(3 * recheckAgeMs), now - minute, false],
  ])('%s', (_, price, attemptAt, due) => {
    const attempts = new Map(attemptAt === undefined ? [] : [[1, attemptAt]]);
    expect(dueDealerRows([dealerRow({ price })], attempts, now)).toHaveLength(due ? 1 : 0);
  });

  it('keeps stored order', () => {
    const rows = [dealerRow({ id: 3 }), dealerRow({ id: 1, price: readAt(minute) }), dealerRow({ id: 2 })];
    expect(dueDealerRows(rows, new Map(), now).map((r) => r.id)).toEqual([3, 2]);
  });
});

describe('applyCheckResult', () => {
  const checked = dealerRow({ id: 7, url: 'https://a.example/p', alertGbp: 400, alertDismissed: true });
  const price = { gbp: 420, at: now, method: 'web' as const };

  it('lands on the current row by id, keeping edits made meanwhile', () => {
    const current = [dealerRow({ id: 2 }), { ...checked, label: 'Renamed', alertGbp: 430 }];
    const next = applyCheckResult(current, checked, price);
    expect(next[0]).toBe(current[0]);
    // 420 is under the new 430 target: the dismissal set meanwhile stays.
    expect(next[1]).toMatchObject({ label: 'Renamed', alertGbp: 430, alertDismissed: true, price });
  });

  it('drops a result for a row deleted meanwhile or whose page changed', () => {
    const gone = [dealerRow({ id: 2 })];
    expect(applyCheckResult(gone, checked, price)).toBe(gone);
    const moved = [{ ...checked, url: 'https://b.example/p' }];
    expect(applyCheckResult(moved, checked, price)).toBe(moved);
  });
});

it('sorts cheapest first, unpriced last, ties in stored order', () => {
  const p = (id: number, gbp: number | null) => dealerRow({ id, price: gbp === null ? null : { gbp, at: 0, method: 'manual' } });
  const rows = [p(1, 35), p(2, null), p(3, 480), p(4, 30), p(5, null), p(6, 35)];
  expect(sortDealerRowsForDisplay(rows).map((r) => r.id)).toEqual([4, 1, 6, 3, 2, 5]);
});

describe('automatic passes', () => {
  beforeEach(() => {
    vi.useFakeTimers();
    vi.setSystemTime(now);
  });
  afterEach(() => {
    vi.useRealTimers();
  });

  function harness(rows: DealerRow[]) {
    const started: number[] = [];
    const finish: (() => void)[] = [];
    let inFlight = 0;
    const deps: AutoRecheckDeps = {
      rows: () => rows,
      busy: () => inFlight > 0,
      now: Date.now,
      check: (row) => {
        started.push(row.id);
        inFlight += 1;
        return new Promise<void>((resolve) => {
          finish.push(() => {
            inFlight -= 1;
            resolve();
          });
        });
      },
    };
    return { deps, started, finish, setBusy: (n: number) => (inFlight = n) };
  }

  it('checks due rows one at a time, skips triggers while a pass runs and records each attempt', async () => {
    const h = harness([dealerRow({ id: 1 }), dealerRow({ id: 2 }), dealerRow({ id: 3, price: readAt(minute) })]);
    const auto = createAutoRecheck(h.deps);
    const pass = auto.tick();
    expect(h.started).toEqual([1]);
    await auto.tick(); // a trigger during the pass does nothing
    expect(h.started).toEqual([1]);
    h.finish[0]();
    await vi.waitFor(() => expect(h.started).toEqual([1, 2]));
    h.finish[1]();
    await pass;
    expect(auto.running()).toBe(false);
    expect([...auto.attempts.keys()]).toEqual([1, 2]);
    // Still unpriced, but attempted just now: the next pass fetches nothing.
    await auto.tick();
    expect(h.started).toEqual([1, 2]);
    vi.setSystemTime(now + recheckAgeMs);
    void auto.tick();
    expect(h.started).toEqual([1, 2, 1]);
  });

  it('does nothing while another check runs, and does not make the pass up later', async () => {
    const h = harness([dealerRow({ id: 1 })]);
    const auto = createAutoRecheck(h.deps);
    h.setBusy(1);
    await auto.tick();
    h.setBusy(0);
    expect(h.started).toEqual([]);
    expect(auto.attempts.size).toBe(0);
  });

  it('goes on after a failing check and clears its running mark', async () => {
    const deps: AutoRecheckDeps = {
      rows: () => [dealerRow({ id: 1 }), dealerRow({ id: 2 })],
      busy: () => false,
      now: Date.now,
      check: vi.fn(() => Promise.reject(new Error('boom'))),
    };
    const auto = createAutoRecheck(deps);
    await auto.tick();
    expect(deps.check).toHaveBeenCalledTimes(2);
    expect(auto.running()).toBe(false);
  });

  it('runs on through its due rows once started, with nothing to stop it but its own end', async () => {
    const h = harness([dealerRow({ id: 1 }), dealerRow({ id: 2 })]);
    const auto = createAutoRecheck(h.deps);
    const pass = auto.tick();
    h.finish[0]();
    await vi.waitFor(() => expect(h.started).toEqual([1, 2]));
    h.finish[1]();
    await pass;
    expect(auto.running()).toBe(false);
  });

  it('triggers 15 s after showing, every 60 s from showing, and on focus or becoming visible', () => {
    const tick = vi.fn();
    let visibility: DocumentVisibilityState = 'visible';
    const win = new EventTarget();
    const doc = Object.defineProperty(new EventTarget(), 'visibilityState', { get: () => visibility });
    const stop = scheduleAutoRechecks(tick, { window: win as Window, document: doc as unknown as Document });
    vi.advanceTimersByTime(firstRecheckDelayMs - 1);
    expect(tick).not.toHaveBeenCalled();
    vi.advanceTimersByTime(1);
    expect(tick).toHaveBeenCalledTimes(1);
    vi.advanceTimersByTime(recheckTickMs - firstRecheckDelayMs);
    expect(tick).toHaveBeenCalledTimes(2); // at 60 s
    vi.advanceTimersByTime(recheckTickMs);
    expect(tick).toHaveBeenCalledTimes(3); // at 120 s
    win.dispatchEvent(new Event('focus'));
    doc.dispatchEvent(new Event('visibilitychange'));
    expect(tick).toHaveBeenCalledTimes(5);
    visibility = 'hidden';
    doc.dispatchEvent(new Event('visibilitychange'));
    win.dispatchEvent(new Event('focus'));
    expect(tick).toHaveBeenCalledTimes(5);
    visibility = 'visible';
    stop();
    win.dispatchEvent(new Event('focus'));
    vi.advanceTimersByTime(10 * recheckTickMs);
    expect(tick).toHaveBeenCalledTimes(5);
  });
});
