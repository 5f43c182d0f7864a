// When the Dealers card re-reads prices on its own, and how a finished check
// lands in the list. Pure apart from the timers and listeners that
// `scheduleAutoRechecks` sets up, which it hands back as one stop function.
import { applyDealerPrice, holdDealerPrice, type DealerPrice, type DealerRow } from '../domain/dealer-rows';

export const firstRecheckDelayMs = 15_000;
export const recheckTickMs = 60_000;
/** A reading this old is due again; also the least time between two automatic attempts on a row. */
export const recheckAgeMs = 30 * 60_000;

/** Row id -> epoch ms of the last automatic attempt; held in memory by the shown card only. */
export type RecheckAttempts = Map<number, number>;

/** The rows an automatic pass reads, in stored order: unpriced or old, and not attempted lately. */
export function dueDealerRows(rows: readonly DealerRow[], attempts: ReadonlyMap<number, number>, now: number): DealerRow[] {
  return rows.filter((row) => {
    const old = row.price === null || now - row.price.at >= recheckAgeMs;
    return old && now - (attempts.get(row.id) ?? 0) >= recheckAgeMs;
  });
}

/**
 * The list current when a check finished, with its reading put in the row it
 * checked. The row must still be there with the same page: a deleted row, or
 * one whose address changed meanwhile, gets nothing, and the very list given
 * comes back so the caller can tell nothing changed. A reading that could not
 * be judged against melt (`judged` false) is held until it can be.
 */
export function applyCheckResult(rows: readonly DealerRow[], checked: DealerRow, price: DealerPrice, judged = true): readonly DealerRow[] {
  const index = rows.findIndex((row) => row.id === checked.id);
  if (index < 0 || rows[index].url !== checked.url) return rows;
  const next = rows.slice();
  next[index] = judged ? applyDealerPrice(rows[index], price) : holdDealerPrice(rows[index], price);
  return next;
}

/** Cheapest first, unpriced last; equal prices and the unpriced rows keep their stored order. */
export function sortDealerRowsForDisplay(rows: readonly DealerRow[]): DealerRow[] {
  return rows
    .map((row, index) => ({ row, index }))
    .sort((a, b) => (a.row.price?.gbp ?? Infinity) - (b.row.price?.gbp ?? Infinity) || a.index - b.index)
    .map(({ row }) => row);
}

export interface AutoRecheckDeps {
  /** The card's list as it is at the moment of asking. */
  rows(): readonly DealerRow[];
  /** Whether any check, manual or automatic, is under way. */
  busy(): boolean;
  /** One check of one row; settles when it is done, whatever its outcome. */
  check(row: DealerRow): Promise<void>;
  now(): number;
}

export interface AutoRecheck {
  /** One pass; resolves when it has ended (at once when it was skipped). */
  tick(): Promise<void>;
  readonly attempts: ReadonlyMap<number, number>;
  running(): boolean;
}

/** A pass runner with its own attempt memory; a trigger while a pass or any check runs is skipped, not queued. */
export function createAutoRecheck(deps: AutoRecheckDeps): AutoRecheck {
  const attempts: RecheckAttempts = new Map();
  let running = false;
  return {
    attempts,
    running: () => running,
    async tick() {
      if (running || deps.busy()) return;
      const due = dueDealerRows(deps.rows(), attempts, deps.now());
      if (due.length === 0) return;
      running = true;
      try {
        for (const row of due) {
          attempts.set(row.id, deps.now());
          try {
            await deps.check(row);
          } catch {
            // a failure belongs to its row; the pass goes on
          }
        }
      } finally {
        running = false;
      }
    },
  };
}

export interface RecheckTriggers {
  window: Pick<Window, 'addEventListener' | 'removeEventListener'>;
  document: Pick<Document, 'addEventListener' | 'removeEventListener' | 'visibilityState'>;
}

/**
 * Runs `tick` 15 s after now, every 60 s counted from now, and whenever the
 * window gains focus or the document's visibility changes while it is
 * visible. Returns the function that removes all of it.
 */
export function scheduleAutoRechecks(tick: () => void, triggers: RecheckTriggers = { window, document }): () => void {
  const first = setTimeout(tick, firstRecheckDelayMs);
  const every = setInterval(tick, recheckTickMs);
  const onFront = () => {
    if (triggers.document.visibilityState === 'visible') tick();
  };
  triggers.window.addEventListener('focus', onFront);
  triggers.document.addEventListener('visibilitychange', onFront);
  return () => {
    clearTimeout(first);
    clearInterval(every);
    triggers.window.removeEventListener('focus', onFront);
    triggers.document.removeEventListener('visibilitychange', onFront);
  };
}
