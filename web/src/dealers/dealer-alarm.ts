// How a row's price alarm shows: derived from the row's fields at each draw.
import { alarmState, type AlarmState, type DealerRow } from '../domain/dealer-rows';
import type { DealerMoney } from './dealer-money';

export interface AlarmView {
  state: AlarmState;
  /** The alarm button's glyph and tooltip; `set` while a target exists. */
  glyph: '⚑' | '⚐';
  set: boolean;
  buttonTitle: string;
  /** The tooltip of the flashing price; null while it does not flash. */
  flashTitle: string | null;
}

export function alarmView(row: DealerRow, money: DealerMoney): AlarmView {
  const state = alarmState(row);
  const target = row.alertGbp;
  if (target === null) {
    return {
      state,
      glyph: '⚐',
      set: false,
      buttonTitle: 'Set a flash alarm — the price flashes when it falls to your target',
      flashTitle: null,
    };
  }
  const amount = money.text(target);
  return {
    state,
    glyph: '⚑',
    set: true,
    buttonTitle: `Flash alarm: at or below ${amount} — click to edit`,
    flashTitle: state === 'active' ? `At or below your ${amount} alarm` : null,
  };
}
