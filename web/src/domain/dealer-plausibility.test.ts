import { describe, expect, it } from 'vitest';
import { judgeHeldReadings } from './dealer-plausibility';
import {
  applyAutoFavourite,
  applyDealerPrice,
  holdDealerPrice,
  isAlarmActive,
  normaliseDealerRows,
  standingPrice,
  type DealerPrice,
  type DealerRow,
} from './dealer-rows';
import { dealerRow } from '../testing/dealer-row';

const reading = (gbp: number, at = 1): DealerPrice => ({ gbp, at, method: 'jsonld' });
const good = reading(470);
// A sovereign at £60 a gram: melt £439.34; £1.60 is 99.6 % under it, £480 is 9.3 % over.
const perGram = (gbpPerG: number | null) => () => gbpPerG;
const refusal = "£1.60 is -99.6% vs melt — implausible for bullion, so it wasn't saved. If it's real, enter it manually (✎)";

describe('a reading taken while melt was unknown', () => {
  const before = dealerRow({ price: good, alertGbp: 450, alertDismissed: true, fav: true });
  const held = holdDealerPrice(before, reading(1.6, 2));

  it('is shown on its row while the row stands by the reading before it', () => {
    expect(held.price).toEqual(reading(1.6, 2));
    expect(standingPrice(held)).toEqual(good);
    // Neither the alarm (470 is above 450) nor its re-arming follows the held reading.
    expect(isAlarmActive(held)).toBe(false);
    expect(held.alertDismissed).toBe(true);
    // A second held reading still stands by the last judged one.
    expect(standingPrice(holdDealerPrice(held, reading(2, 3)))).toEqual(good);
  });

  it('waits while melt is still unknown', () => {
    const rows = [held];
    expect(judgeHeldReadings(rows, perGram(null))).toBe(rows);
  });

  it('once melt is known: an implausible one gives way to the reading before it, with the message of a failed check', () => {
    expect(judgeHeldReadings([held], perGram(60))).toEqual([{ ...before, checkNote: refusal }]);
    // With no reading before it, the row is unpriced again.
    expect(judgeHeldReadings([holdDealerPrice(dealerRow(), reading(1.6))], perGram(60))[0]).toMatchObject({
      price: null,
      checkNote: refusal,
    });
  });

  it('once melt is known: a plausible one is taken as any reading, re-arming an alarm it is above', () => {
    const [judged] = judgeHeldReadings([holdDealerPrice(before, reading(480, 2))], perGram(60));
    expect(judged).toEqual(applyDealerPrice(before, reading(480, 2)));
    expect(judged.alertDismissed).toBe(false);
    expect(Object.hasOwn(judged, 'unjudged')).toBe(false);
  });

  it('judges each row by its own metal and leaves the others as they are', () => {
    const silver = holdDealerPrice(dealerRow({ id: 2, metal: 'silver', type: 'britannia' }), reading(1.6));
    const plain = dealerRow({ id: 3, price: good });
    const rows = [held, silver, plain];
    const judged = judgeHeldReadings(rows, (metal) => (metal === 'gold' ? 60 : null));
    expect(judged[0].checkNote).toBe(refusal);
    expect(judged[1]).toBe(silver);
    expect(judged[2]).toBe(plain);
  });

  it('does not make its row the preferred dealer', () => {
    const cheap = holdDealerPrice(dealerRow({ id: 1, price: reading(500) }), reading(1.6));
    const rows = applyAutoFavourite([cheap, dealerRow({ id: 2, price: reading(480) })]);
    expect(rows.map((r) => r.fav)).toEqual([false, true]);
  });

  it('a new reading or a manual price clears the marks', () => {
    const refused = judgeHeldReadings([held], perGram(60))[0];
    for (const row of [held, refused]) {
      const next = applyDealerPrice(row, { gbp: 475, at: 5, method: 'manual' });
      expect(Object.hasOwn(next, 'unjudged') || Object.hasOwn(next, 'checkNote')).toBe(false);
    }
  });

  it('keeps its marks across a reload, and drops malformed ones', () => {
    const refused = judgeHeldReadings([held], perGram(60))[0];
    const stored = JSON.parse(JSON.stringify([held, refused])) as unknown[];
    expect(normaliseDealerRows(stored)).toEqual([held, refused]);
    const odd = [
      { ...dealerRow(), unjudged: { before: null } },
      { ...dealerRow({ price: good }), unjudged: 'x', checkNote: 5 },
      { ...dealerRow({ price: good }), unjudged: { before: { gbp: 0 } }, checkNote: '' },
    ];
    expect(normaliseDealerRows(odd).map((r: DealerRow) => [r.unjudged, r.checkNote])).toEqual([
      [undefined, undefined],
      [undefined, undefined],
      [{ before: null }, undefined],
    ]);
  });
});
