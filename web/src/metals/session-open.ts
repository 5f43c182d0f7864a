// The app's first reading of each metal on the local day, kept so that the
// day's change survives a restart. Prices are pounds per gram whatever the
// app currency, so the change never moves with the exchange rate.

import { localDateKey } from '../shared/dates';
import { formatPctFixed } from '../shared/numbers';
import { isRecord, readStoredJson, writeStoredJson } from '../shared/storage';
import { isUsableTime } from '../shared/times';
import type { Metal } from '../shared/units';
import { lazily } from '../shared/lazily';

export interface SessionOpen {
  day: string;
  gbpPerG: number;
  at: number;
}

export type SessionOpens = Partial<Record<Metal, SessionOpen>>;
export type SessionTrend = 'flat' | 'up' | 'down';

export const sessionOpenKey = 'merovale-session-open-v1';

function readEntry(value: unknown): SessionOpen | undefined {
  if (!isRecord(value)) return undefined;
  const { day, gbpPerG, at } = value;
  if (typeof day !== 'string' || typeof gbpPerG !== 'number' || !Number.isFinite(gbpPerG) || gbpPerG <= 0) return undefined;
  if (!isUsableTime(at)) return undefined;
  return { day, gbpPerG, at };
}

export function loadSessionOpens(): SessionOpens {
  const stored = readStoredJson(sessionOpenKey);
  if (!isRecord(stored)) return {};
  const opens: SessionOpens = {};
  const gold = readEntry(stored.gold);
  const silver = readEntry(stored.silver);
  if (gold) opens.gold = gold;
  if (silver) opens.silver = silver;
  return opens;
}

/**
 * Today's first reading of `metal`: the stored one when it is from today, else
 * a new one at `gbpPerG` that is stored beside the other metal's. Callers pass
 * only a known price (finite, above 0); a failed write still returns the entry.
 */
export function sessionOpenFor(metal: Metal, gbpPerG: number, now: number): SessionOpen {
  const today = localDateKey(now);
  const opens = loadSessionOpens();
  const stored = opens[metal];
  if (stored && stored.day === today) return stored;
  const entry: SessionOpen = { day: today, gbpPerG, at: now };
  writeStoredJson(sessionOpenKey, { ...opens, [metal]: entry });
  return entry;
}

export function sessionTrend(gbpPerG: number, open: SessionOpen | null | undefined): SessionTrend {
  if (!open || gbpPerG === open.gbpPerG) return 'flat';
  return gbpPerG > open.gbpPerG ? 'up' : 'down';
}

export function sessionChangePct(gbpPerG: number, open: SessionOpen | null | undefined): number | null {
  if (!open || !(open.gbpPerG > 0)) return null;
  return ((gbpPerG - open.gbpPerG) / open.gbpPerG) * 100;
}

/** "+" or "−" (U+2212), two decimals, "%": zero reads +0.00%, −0.004 reads −0.00%. */
export function formatSignedPct(value: number): string {
  return formatPctFixed(value, 2);
}

const trendSentences: Record<SessionTrend, string> = {
  down: "Fallen within today's session",
  up: "Risen within today's session",
  flat: 'Unchanged so far today',
};

const clockTime = lazily(() => new Intl.DateTimeFormat('en-GB', { hour: '2-digit', minute: '2-digit', hourCycle: 'h23' }));

/**
 * Tooltip of the per-gram row. The first reading is in pounds; it is shown in
 * the app currency when the pound rate is known, and in pounds otherwise so
 * that a pound figure never carries another currency's sign.
 */
export function sessionTitle(
  trend: SessionTrend,
  open: SessionOpen | null | undefined,
  appPerGbp: number | null,
  formatApp: (amount: number) => string,
  formatGbpAmount: (amount: number) => string,
): string {
  const sentence = trendSentences[trend];
  if (!open) return sentence;
  const price = appPerGbp === null ? formatGbpAmount(open.gbpPerG) : formatApp(open.gbpPerG * appPerGbp);
  return `${sentence} — today's first reading was ${price} /g at ${clockTime().format(new Date(open.at))}`;
}
