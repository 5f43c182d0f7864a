import { describe, expect, it } from 'vitest';
import { type SpotRecordEvent, type SpotRecordState, nextSpotRecord, unreadSpotRecord } from './spot-record-state';
import type { SpotSample } from './spot-samples';

const run = (n: number, from = 0): SpotSample[] => Array.from({ length: n }, (_, i) => ({ price: 1 + i, time: from + i }));

// Some samples the AI read: every list the state hands on keeps their mark.
const markedAt = (list: SpotSample[], ...at: number[]): SpotSample[] => list.map((s, i) => (at.includes(i) ? { ...s, viaAi: true } : s));
const whole = markedAt(run(10), 4, 8);
const handed = whole.slice(-3);
const grown = [...handed, { price: 99, time: 100, viaAi: true as const }];
const other = markedAt(run(2, 50), 1);

const recent: SpotRecordState = { kind: 'recent', handed };
const joining: SpotRecordState = { kind: 'joining', handed, whole };
const stored: SpotRecordState = { kind: 'whole', held: whole };
const local: SpotRecordState = { kind: 'local', held: whole, limit: 20 };

describe('nextSpotRecord', () => {
  it.each<[string, SpotRecordState, SpotRecordEvent, SpotRecordState, SpotSample[] | null]>([
    ['the newest samples read', unreadSpotRecord, { type: 'recentRead', samples: handed }, recent, null],
    ['the whole record read at once', unreadSpotRecord, { type: 'wholeRead', samples: whole }, stored, null],
    ['the whole record after the newest', recent, { type: 'wholeRead', samples: whole }, joining, null],
    ['local storage in place of IndexedDB', unreadSpotRecord, { type: 'localRead', samples: whole, limit: 20 }, local, null],
    ['local storage after the newest samples', recent, { type: 'localRead', samples: whole, limit: 20 }, local, null],
    [
      'local storage without the newest samples handed out',
      recent,
      { type: 'localRead', samples: other, limit: 20 },
      { kind: 'local', held: [...handed, ...other], limit: 20 },
      null,
    ],
    ['the newest samples after the whole record', stored, { type: 'recentRead', samples: handed }, stored, null],
    ['a second read of the whole record', joining, { type: 'wholeRead', samples: other }, joining, null],
    ['the holder takes the whole record', joining, { type: 'taken' }, stored, null],
    ['a load before the whole record', recent, { type: 'taken' }, recent, null],
    ['a save before anything is read', unreadSpotRecord, { type: 'save', list: other }, unreadSpotRecord, null],
    ['a save of the newest samples alone', recent, { type: 'save', list: grown }, recent, null],
    ['the handed samples saved once the whole is read', joining, { type: 'save', list: handed }, { ...joining }, null],
    [
      'the handed samples grown, saved once the whole is read',
      joining,
      { type: 'save', list: grown },
      { kind: 'joining', handed: grown, whole: [...whole, grown[3]] },
      [...whole, grown[3]],
    ],
    ['the held list saved again', stored, { type: 'save', list: whole }, stored, null],
    ['a new list', stored, { type: 'save', list: other }, { kind: 'whole', held: other }, other],
    ['a new list in local storage', local, { type: 'save', list: other }, { ...local, held: other }, other],
  ])('%s', (_case, state, event, after, write) => {
    const step = nextSpotRecord(state, event);
    expect(step.state).toEqual(after);
    expect(step.write).toEqual(write);
  });

  it('never writes fewer samples than the whole record from a list grown from the handed ones', () => {
    let state: SpotRecordState = joining;
    let list = handed;
    for (let i = 0; i < 3; i += 1) {
      list = [...list, { price: 200 + i, time: 200 + i }];
      const step = nextSpotRecord(state, { type: 'save', list });
      state = step.state;
      expect(step.write).toEqual([...whole, ...list.slice(handed.length)]);
    }
  });
});
