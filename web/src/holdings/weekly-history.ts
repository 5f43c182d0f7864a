// The weekly record of how far the melt value of the holdings sits above or
// below what was paid: one entry per calendar week (Monday 00:00 UTC), the
// latest 52 kept. Everything but load and save is pure.
import { isRecord, readStoredJson, writeStoredJson } from '../shared/storage';
import { isUsableTime } from '../shared/times';
import { two } from '../shared/dates';

export interface WeeklyMetricEntry {
  /** Epoch ms of Monday 00:00 UTC of the week. */
  week: number;
  /** The overall percentage last computed in that week. */
  pct: number;
  /** Epoch ms when the entry was last written. */
  t: number;
}

export const metricHistoryStorageKey = 'merovale-metric-history-v1';

export const maxMetricEntries = 52;

const dayMs = 86_400_000;

/** Epoch ms of Monday 00:00 UTC of the week holding `ms`. */
export function weekStartUtc(ms: number): number {
  const day = Math.floor(ms / dayMs);
  // 1 January 1970 was a Thursday: day 0 is 3 days after a Monday.
  const sinceMonday = (((day + 3) % 7) + 7) % 7;
  return (day - sinceMonday) * dayMs;
}

/** Valid entries of a parsed value, in order and unchanged: a week that no date can hold is dropped. */
export function validMetricEntries(value: unknown): WeeklyMetricEntry[] {
  if (!Array.isArray(value)) return [];
  return value.filter(
    (entry): entry is WeeklyMetricEntry =>
      isRecord(entry) && isUsableTime(entry.week) && typeof entry.pct === 'number' && Number.isFinite(entry.pct),
  );
}

export function loadMetricHistory(): WeeklyMetricEntry[] {
  return validMetricEntries(readStoredJson(metricHistoryStorageKey));
}

/** Best effort: false when storage refused the write. */
export function saveMetricHistory(history: readonly WeeklyMetricEntry[]): boolean {
  return writeStoredJson(metricHistoryStorageKey, history);
}

/** The last 52 entries, as every change of the history keeps them. */
export function limitMetricHistory(history: readonly WeeklyMetricEntry[]): WeeklyMetricEntry[] {
  return history.slice(Math.max(0, history.length - maxMetricEntries));
}

/**
 * The history with `pct` recorded for the week of `now`, saved; the very same
 * list, and nothing written, when its last entry already holds `pct` for that week.
 */
export function recordWeeklyMetric(history: readonly WeeklyMetricEntry[], pct: number, now: number): readonly WeeklyMetricEntry[] {
  const week = weekStartUtc(now);
  const last = history.at(-1);
  if (last && last.week === week && last.pct === pct) return history;
  const entry: WeeklyMetricEntry = { week, pct, t: now };
  const next = last && last.week === week ? [...history.slice(0, -1), entry] : [...history, entry];
  const kept = limitMetricHistory(next);
  saveMetricHistory(kept);
  return kept;
}

/** One entry per week, `current` winning over `other`, sorted by week, the last 52. */
export function mergeMetricHistory(current: readonly WeeklyMetricEntry[], other: readonly WeeklyMetricEntry[]): WeeklyMetricEntry[] {
  const byWeek = new Map<number, WeeklyMetricEntry>();
  for (const entry of [...other, ...current]) byWeek.set(entry.week, entry);
  return limitMetricHistory([...byWeek.values()].sort((a, b) => a.week - b.week));
}

/** Empties the history and saves it. */
export function resetMetricHistory(): WeeklyMetricEntry[] {
  saveMetricHistory([]);
  return [];
}

/**
 * What the card's history becomes on a change of the holdings: emptied when
 * nothing is held, the percentage recorded when it is known, else unchanged
 * (a week without a known percentage gets no bar rather than a zero). A null
 * `itemCount` (a ledger could not be read) is not "nothing held". The very
 * same list when nothing changed, so a caller can tell.
 */
export function updateMetricHistory(
  history: readonly WeeklyMetricEntry[],
  pct: number | null,
  itemCount: number | null,
  now: number,
): readonly WeeklyMetricEntry[] {
  if (itemCount === null) return history;
  if (itemCount === 0) return history.length === 0 ? history : resetMetricHistory();
  if (pct === null || !Number.isFinite(pct)) return history;
  return recordWeeklyMetric(history, pct, now);
}

// ------------------------------------------------------------------- graph

export const metricGraphWidth = 160;
export const metricGraphHeight = 72;
export const maxMetricBarSlot = 26;

const zeroY = metricGraphHeight / 2;
const fullBar = metricGraphHeight / 2 - 2;

export interface MetricBar {
  x: number;
  y: number;
  width: number;
  height: number;
  up: boolean;
  title: string;
}

/** "06/01/2025  +1.4%": the week's Monday in the device's time zone. */
export function metricBarTitle(entry: WeeklyMetricEntry): string {
  const d = new Date(entry.week);
  const date = `${two(d.getDate())}/${two(d.getMonth() + 1)}/${d.getFullYear()}`;
  return `${date}  ${entry.pct >= 0 ? '+' : ''}${entry.pct.toFixed(1)}%`;
}

/** One bar per entry, left to right in list order, scaled to the largest |pct| (at least 1). */
export function metricBars(history: readonly WeeklyMetricEntry[]): MetricBar[] {
  const n = history.length;
  if (n === 0) return [];
  const scale = Math.max(1, ...history.map((e) => Math.abs(e.pct)));
  const slot = Math.min(metricGraphWidth / n, maxMetricBarSlot);
  const start = (metricGraphWidth - slot * n) / 2;
  const width = Math.min(16, Math.max(2, slot * 0.72));
  return history.map((entry, i) => {
    const centre = start + slot * i + slot / 2;
    const h = (Math.abs(entry.pct) / scale) * fullBar;
    const up = entry.pct >= 0;
    return { x: centre - width / 2, y: up ? zeroY - h : zeroY, width, height: Math.max(0.5, h), up, title: metricBarTitle(entry) };
  });
}
