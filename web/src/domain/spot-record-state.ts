// What one metal's spot-price record may do at each point of the page's life.
// The page draws its first frame from the newest samples alone and the whole
// record follows, so the holder of the list may save a list grown from those
// newest samples; written as it stands, such a list would cut the record down
// to them. Which saves are written, joined or refused is decided here.

import { type SpotSample, mergeSpotSamples, withWholeRecord } from './spot-samples';

export type SpotRecordState =
  /** Nothing read yet: a save could only overwrite the stored record. */
  | { kind: 'unread' }
  /** Only the newest samples are read and handed out. */
  | { kind: 'recent'; handed: SpotSample[] }
  /**
   * The whole record is read after `handed` was given out: until the holder
   * takes the whole record, what it saves is joined to `whole`.
   */
  | { kind: 'joining'; handed: SpotSample[]; whole: SpotSample[] }
  /** In IndexedDB; `held` is the list last read or written. */
  | { kind: 'whole'; held: SpotSample[] }
  /** In local storage (IndexedDB unusable), keeping the newest `limit` samples. */
  | { kind: 'local'; held: SpotSample[]; limit: number };

export type SpotRecordEvent =
  | { type: 'recentRead'; samples: SpotSample[] }
  | { type: 'wholeRead'; samples: SpotSample[] }
  | { type: 'localRead'; samples: SpotSample[]; limit: number }
  /** The holder loaded the list. */
  | { type: 'taken' }
  | { type: 'save'; list: SpotSample[] };

export interface SpotRecordStep {
  state: SpotRecordState;
  /** The list to store now, if any. */
  write: SpotSample[] | null;
}

export const unreadSpotRecord: SpotRecordState = { kind: 'unread' };

/** What `load` hands out in `state`. */
export function heldSamples(state: SpotRecordState): SpotSample[] {
  switch (state.kind) {
    case 'unread':
      return [];
    case 'recent':
      return state.handed;
    case 'joining':
      return state.whole;
    case 'whole':
    case 'local':
      return state.held;
  }
}

const stay = (state: SpotRecordState): SpotRecordStep => ({ state, write: null });

function saved(state: SpotRecordState, list: SpotSample[]): SpotRecordStep {
  switch (state.kind) {
    case 'unread':
    case 'recent':
      return stay(state);
    case 'joining': {
      const joined = withWholeRecord(state.whole, state.handed, list) as SpotSample[];
      const next: SpotRecordState = { kind: 'joining', handed: list, whole: joined };
      return { state: next, write: joined === state.whole ? null : joined };
    }
    case 'whole':
      // Lists are replaced, never changed in place: the same list is already stored.
      return list === state.held ? stay(state) : { state: { kind: 'whole', held: list }, write: list };
    case 'local':
      return list === state.held ? stay(state) : { state: { ...state, held: list }, write: list };
  }
}

export function nextSpotRecord(state: SpotRecordState, event: SpotRecordEvent): SpotRecordStep {
  switch (event.type) {
    case 'recentRead':
      return state.kind === 'unread' ? stay({ kind: 'recent', handed: event.samples }) : stay(state);
    case 'wholeRead':
      if (state.kind === 'unread') return stay({ kind: 'whole', held: event.samples });
      if (state.kind === 'recent') return stay({ kind: 'joining', handed: state.handed, whole: event.samples });
      return stay(state);
    case 'localRead':
      if (state.kind === 'unread') return stay({ kind: 'local', held: event.samples, limit: event.limit });
      // The newest samples already handed out stay in the list, or the holder would lose them.
      if (state.kind === 'recent') return stay({ kind: 'local', held: mergeSpotSamples(state.handed, event.samples), limit: event.limit });
      return stay(state);
    case 'taken':
      return state.kind === 'joining' ? stay({ kind: 'whole', held: state.whole }) : stay(state);
    case 'save':
      return saved(state, event.list);
  }
}
