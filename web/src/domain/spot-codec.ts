// A metal's archive as IndexedDB stores it: a Float64Array of [time, price,
// ...] pairs (16 bytes a sample, copied whole rather than serialised).

import { usableNumber } from '../shared/numbers';
import { isUsableTime } from '../shared/times';
import { type SpotSample, spotSampleCap } from './spot-samples';

export interface StoredArchive {
  v: 1;
  samples: Float64Array;
  /** Which samples (by position, not by pair) the AI read; a record without it has none. */
  viaAi?: Uint32Array;
}

function aiPositions(list: readonly SpotSample[]): Uint32Array {
  const positions: number[] = [];
  for (let i = 0; i < list.length; i += 1) if (list[i].viaAi === true) positions.push(i);
  return Uint32Array.from(positions);
}

export function encodeSpotSamples(list: readonly SpotSample[]): Float64Array {
  const packed = new Float64Array(list.length * 2);
  for (let i = 0; i < list.length; i += 1) {
    packed[2 * i] = list[i].time;
    packed[2 * i + 1] = list[i].price;
  }
  return packed;
}

/** The record IndexedDB keeps for `list`: its pairs and the positions of the AI's samples. */
export function encodeSpotArchive(list: readonly SpotSample[]): StoredArchive {
  return { v: 1, samples: encodeSpotSamples(list), viaAi: aiPositions(list) };
}

// By its tag rather than `instanceof`: a structured clone may come from
// another realm's Float64Array (a worker's, or a test's IndexedDB).
function isFloat64Array(value: unknown): value is Float64Array {
  return Object.prototype.toString.call(value) === '[object Float64Array]';
}

export function decodeSpotSamples(value: unknown): SpotSample[] {
  const stored = value as Partial<StoredArchive> | null;
  const packed = stored?.samples;
  if (!isFloat64Array(packed)) return [];
  const marks = stored?.viaAi;
  const byAi = new Set(Object.prototype.toString.call(marks) === '[object Uint32Array]' ? marks : []);
  const list: SpotSample[] = [];
  for (let i = 0; i + 1 < packed.length; i += 2) {
    const time = packed[i];
    const price = packed[i + 1];
    if (isUsableTime(time) && usableNumber(price) !== null) list.push(byAi.has(i / 2) ? { price, time, viaAi: true } : { price, time });
  }
  return list.length > spotSampleCap ? list.slice(list.length - spotSampleCap) : list;
}
