// The page's own record of spot prices: one list per metal, oldest first,
// capped at the newest 100,000 samples.

import { isRecord } from '../shared/storage';
import { usableNumber } from '../shared/numbers';
import { isUsableTime } from '../shared/times';

export interface SpotSample {
  /** US dollars per troy ounce. */
  price: number;
  /** Epoch milliseconds. */
  time: number;
  /**
   * Only on a price the AI read off a fallback page. Records written before
   * the mark existed, and imported files, carry none: their samples count as
   * the feed's own.
   */
  viaAi?: true;
}

export const spotSampleCap = 100_000;

export function isSpotSample(value: unknown): value is SpotSample {
  return isRecord(value) && usableNumber(value.price) !== null && isUsableTime(value.time);
}

function capped(list: SpotSample[]): SpotSample[] {
  return list.length > spotSampleCap ? list.slice(list.length - spotSampleCap) : list;
}

/** The well-formed samples of a stored value, in stored order, newest 100,000. */
export function readSpotSamples(value: unknown): SpotSample[] {
  if (!Array.isArray(value)) return [];
  const kept: SpotSample[] = [];
  for (const element of value) {
    if (!isSpotSample(element)) continue;
    const sample: SpotSample = { price: element.price, time: element.time };
    if (element.viaAi === true) sample.viaAi = true;
    kept.push(sample);
  }
  return capped(kept);
}

/** A new list with the price taken now; a last sample of the same millisecond is replaced. */
export function appendSpotSample(list: readonly SpotSample[], price: number, viaAi = false): SpotSample[] {
  if (usableNumber(price) === null) return [...list];
  const time = Date.now();
  const next = list.length > 0 && list[list.length - 1].time === time ? list.slice(0, -1) : list.slice();
  next.push(viaAi ? { price, time, viaAi: true } : { price, time });
  return capped(next);
}

/** The newest sample that the feed itself brought (not the AI), or null. */
export function newestFeedSample(list: readonly SpotSample[]): SpotSample | null {
  for (let i = list.length - 1; i >= 0; i -= 1) if (list[i].viaAi !== true) return list[i];
  return null;
}

/** Imported samples join the record by time; a sample already recorded always wins. */
export function mergeSpotSamples(current: readonly SpotSample[], imported: readonly SpotSample[]): SpotSample[] {
  const byTime = new Map<number, SpotSample>();
  for (const sample of imported) byTime.set(sample.time, sample);
  for (const sample of current) byTime.set(sample.time, sample);
  return capped([...byTime.values()].sort((a, b) => a.time - b.time));
}

/**
 * The list to hold once the whole record has been read, when the page began
 * with only its newest samples (`handed`) and holds `current` now: the whole
 * record when nothing changed since; with the samples appended since after
 * it; else (an import joined by time) the two merged, `current` winning.
 */
export function withWholeRecord(
  whole: readonly SpotSample[],
  handed: readonly SpotSample[],
  current: readonly SpotSample[],
): readonly SpotSample[] {
  if (current === handed || current === whole) return whole;
  const appended = current.length >= handed.length && handed.every((sample, i) => current[i] === sample);
  if (appended) return capped([...whole, ...current.slice(handed.length)]);
  return mergeSpotSamples(current, whole);
}

/**
 * How many samples an import adds: those of the merged record whose time was
 * not recorded before. Counted after the cap, so samples that fall away at
 * once are not reported as added.
 */
export function newSampleCount(current: readonly SpotSample[], imported: readonly SpotSample[]): number {
  const recorded = new Set(current.map((s) => s.time));
  let added = 0;
  for (const sample of mergeSpotSamples(current, imported)) if (!recorded.has(sample.time)) added += 1;
  return added;
}
