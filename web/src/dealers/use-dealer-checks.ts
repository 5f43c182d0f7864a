// The Dealers card's price checks: one row's check, the header's run through
// every row, and the automatic passes while the card is shown. Results land
// by row id in the list current when they arrive. Once the card has gone no
// new pass starts, but a running check, header run or pass goes on to its end
// and its prices still land in the shell's list; only the card's messages and
// in-flight marks go with it.
import { useCallback, useEffect, useLayoutEffect, useRef, useState } from 'react';
import { applyCheckResult, createAutoRecheck, scheduleAutoRechecks } from './dealer-checks';
import { readDealerPrice } from './dealer-pipeline';
import { dealerFineGrams, premiumPct, withoutCheckMarks, type DealerRow } from '../domain/dealer-rows';
import { failureMessage } from '../shared/failure-text';

export type DealerRowsChange = (rows: readonly DealerRow[]) => readonly DealerRow[];

export interface DealerChecksInputs {
  items: readonly DealerRow[];
  /** Applies a change to the current list and stores the outcome. */
  update: (change: DealerRowsChange) => void;
  goldGbpPerG: number | null;
  silverGbpPerG: number | null;
}

export interface DealerChecks {
  checksInFlight: ReadonlySet<number>;
  rowMessages: ReadonlyMap<number, string>;
  checkDealerRow: (row: DealerRow) => Promise<void>;
  checkAllDealerRows: () => Promise<void>;
  clearRowMessage: (id: number) => void;
}

export function useDealerChecks(inputs: DealerChecksInputs): DealerChecks {
  // Checks and passes read what is current when they run, not what was current when they were set up.
  const latest = useRef(inputs);
  useLayoutEffect(() => {
    latest.current = inputs;
  });
  const alive = useRef(false);
  const inFlight = useRef(new Set<number>());
  const [checksInFlight, setChecksInFlight] = useState<ReadonlySet<number>>(() => new Set());
  const [rowMessages, setRowMessages] = useState<ReadonlyMap<number, string>>(() => new Map());

  const setRowMessage = useCallback((id: number, text: string) => {
    setRowMessages((messages) => {
      if ((messages.get(id) ?? '') === text) return messages;
      const next = new Map(messages);
      if (text === '') next.delete(id);
      else next.set(id, text);
      return next;
    });
  }, []);
  const clearRowMessage = useCallback((id: number) => setRowMessage(id, ''), [setRowMessage]);

  const checkDealerRow = useCallback(
    async (row: DealerRow) => {
      // One check per row at a time: a pass reaching a row the user is checking leaves it to that check.
      if (inFlight.current.has(row.id)) return;
      inFlight.current.add(row.id);
      if (alive.current) {
        setChecksInFlight(new Set(inFlight.current));
        setRowMessage(row.id, '');
      }
      const { goldGbpPerG, silverGbpPerG } = latest.current;
      // A refusal left from judging the last reading goes as this check starts.
      if (row.checkNote !== undefined) latest.current.update((rows) => rows.map((r) => (r.id === row.id ? withoutCheckMarks(r) : r)));
      try {
        const gbpPerG = row.metal === 'gold' ? goldGbpPerG : silverGbpPerG;
        const price = await readDealerPrice(row, gbpPerG);
        const judged = !(dealerFineGrams(row) > 0) || premiumPct(price.gbp, dealerFineGrams(row), gbpPerG) !== null;
        latest.current.update((rows) => applyCheckResult(rows, row, price, judged));
      } catch (failure) {
        if (alive.current) setRowMessage(row.id, failureMessage(failure));
      } finally {
        inFlight.current.delete(row.id);
        if (alive.current) setChecksInFlight(new Set(inFlight.current));
      }
    },
    [setRowMessage],
  );

  const checkAllDealerRows = useCallback(async () => {
    if (inFlight.current.size > 0) return;
    const rows = latest.current.items;
    for (const row of rows) await checkDealerRow(row);
  }, [checkDealerRow]);

  useEffect(() => {
    alive.current = true;
    const running = inFlight.current;
    const auto = createAutoRecheck({
      rows: () => latest.current.items,
      busy: () => inFlight.current.size > 0,
      check: checkDealerRow,
      now: Date.now,
    });
    const stop = scheduleAutoRechecks(() => void auto.tick());
    return () => {
      alive.current = false;
      stop();
      // Nothing of this card may stay marked as running if it is put back.
      running.clear();
    };
  }, [checkDealerRow]);

  return { checksInFlight, rowMessages, checkDealerRow, checkAllDealerRows, clearRowMessage };
}
