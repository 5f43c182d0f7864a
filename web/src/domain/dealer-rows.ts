// Tracked dealer products: records, storage, adding, the preferred dealer of
// each metal and the price alarm. Everything but load and save is pure.
import { fineGramsOf, goldDealerCoinTypes, silverCoinTypes, typeLabelOf, type CoinTypeTable } from './coin-types';
import { isRecord, readStoredJson, writeRecordJson } from '../shared/storage';
import { isUsableTime } from '../shared/times';
import type { Metal } from '../shared/units';

export const dealerRowsStorageKey = 'merovale-dealers-v1';

export type DealerMethod = 'jsonld' | 'web' | 'ai' | 'manual';

export const dealerMethods: readonly DealerMethod[] = ['jsonld', 'web', 'ai', 'manual'];

export interface DealerPrice {
  /** One unit of the product, pounds sterling; finite and > 0. */
  gbp: number;
  at: number;
  method: DealerMethod;
}

/** One tracked product page. Stored rows may carry further keys; they are kept. */
export interface DealerRow {
  id: number;
  label: string;
  url: string;
  metal: Metal;
  /** An id of the metal's coin type table; an unknown id is kept as stored. */
  type: string;
  /** Fine grams of a "custom" row; null for the other types. Not checked on load. */
  grams: number | null;
  price: DealerPrice | null;
  /** Alarm target in pounds (> 0), or null. */
  alertGbp: number | null;
  alertDismissed: boolean;
  fav: boolean;
  /** Set while `price` was taken without a melt value to judge it by; see `holdDealerPrice`. */
  unjudged?: HeldReading;
  /** Why the row's last reading was refused once it could be judged; shown as the row's message. */
  checkNote?: string;
  [key: string]: unknown;
}

/** The reading a row stood by before one that still waits for its melt value. */
export interface HeldReading {
  before: DealerPrice | null;
}

export function coinTypesForMetal(metal: string): CoinTypeTable {
  return metal === 'gold' ? goldDealerCoinTypes : silverCoinTypes;
}

// ------------------------------------------------------------------ storage

export function normaliseDealerPrice(value: unknown): DealerPrice | null {
  if (!isRecord(value)) return null;
  const { gbp, at, method } = value;
  if (typeof gbp !== 'number' || !Number.isFinite(gbp) || gbp <= 0) return null;
  if (!isUsableTime(at)) return null;
  if (!dealerMethods.includes(method as DealerMethod)) return null;
  return { gbp, at, method: method as DealerMethod };
}

export function normaliseDealerRows(value: unknown): DealerRow[] {
  if (!Array.isArray(value)) return [];
  const rows: DealerRow[] = [];
  for (const entry of value) {
    if (!isRecord(entry)) continue;
    if (typeof entry.id !== 'number' || typeof entry.label !== 'string' || typeof entry.url !== 'string') continue;
    if ((entry.metal !== 'gold' && entry.metal !== 'silver') || typeof entry.type !== 'string') continue;
    const alert = entry.alertGbp;
    const row: DealerRow = {
      ...(entry as DealerRow),
      price: normaliseDealerPrice(entry.price),
      alertGbp: typeof alert === 'number' && Number.isFinite(alert) && alert > 0 ? alert : null,
      alertDismissed: entry.alertDismissed === true,
      fav: entry.fav === true,
    };
    const { unjudged, checkNote } = entry;
    const kept = withoutCheckMarks(row);
    if (row.price !== null && isRecord(unjudged)) kept.unjudged = { before: normaliseDealerPrice(unjudged.before) };
    if (typeof checkNote === 'string' && checkNote !== '') kept.checkNote = checkNote;
    rows.push(kept);
  }
  return rows;
}

/** The stored rows, normalised and with a favourite per metal; empty on any failure. Writes nothing. */
export function loadDealerRows(): DealerRow[] {
  return applyAutoFavourite(normaliseDealerRows(readStoredJson(dealerRowsStorageKey)));
}

/** Writes the whole list; false (and the not-kept signal raised) when storage refused it. */
export function saveDealerRows(rows: readonly DealerRow[]): boolean {
  return writeRecordJson(dealerRowsStorageKey, rows);
}

// ------------------------------------------------------------------- adding

// Plain http only to this machine; the host must be exactly one of these.
const localHttpHost = /^(localhost|127\.0\.0\.1)(?=$|[:/?#])/i;

/** The address as stored: https put in front when no http(s) scheme is given, http upgraded except locally. */
export function completeDealerUrl(text: string): string {
  let url = text.trim();
  if (!/^https?:\/\//i.test(url)) url = `https://${url}`;
  if (/^http:\/\//i.test(url) && !localHttpHost.test(url.slice(7))) url = `https://${url.slice(7)}`;
  return url;
}

export interface AddDealerForm {
  label: string;
  url: string;
  metal: Metal;
  type: string;
  grams: string;
}

/** A new list with the row appended, or the very list given when a field is unusable. */
export function addDealerRow(rows: readonly DealerRow[], form: AddDealerForm, now: number): DealerRow[] {
  const label = form.label.trim();
  const urlText = form.url.trim();
  if (label === '' || urlText === '') return rows as DealerRow[];
  let grams: number | null = null;
  if (form.type === 'custom') {
    grams = parseFloat(form.grams);
    if (!Number.isFinite(grams) || grams <= 0) return rows as DealerRow[];
  }
  // Results are applied by id, so two rows added within one millisecond must not share one.
  let id = now;
  while (rows.some((row) => row.id === id)) id += 1;
  const row: DealerRow = {
    id,
    label,
    url: completeDealerUrl(urlText),
    metal: form.metal,
    type: form.type,
    grams,
    price: null,
    alertGbp: null,
    alertDismissed: false,
    fav: false,
  };
  return [...rows, row];
}

// --------------------------------------------------------------- favourites

export function favouriteDealer(rows: readonly DealerRow[], metal: Metal): DealerRow | undefined {
  return rows.find((row) => row.metal === metal && row.fav === true);
}

/**
 * Gives a metal that has rows but no favourite its cheapest row (unpriced rows
 * last, the earlier row on a tie). It only fills a gap: an existing star never
 * moves to a row that has become cheaper.
 */
export function applyAutoFavourite(rows: readonly DealerRow[]): DealerRow[] {
  let out: DealerRow[] | undefined;
  for (const metal of ['gold', 'silver'] as const) {
    const current = out ?? rows;
    const ofMetal = current.filter((row) => row.metal === metal);
    if (ofMetal.length === 0 || ofMetal.some((row) => row.fav)) continue;
    let best = ofMetal[0];
    for (const row of ofMetal) {
      if ((standingPrice(row)?.gbp ?? Infinity) < (standingPrice(best)?.gbp ?? Infinity)) best = row;
    }
    out = current.map((row) => (row === best ? { ...row, fav: true } : row));
  }
  return out ?? (rows as DealerRow[]);
}

/** Stars or un-stars one row; starring clears the other stars of its metal. */
export function toggleFavourite(rows: readonly DealerRow[], id: number): DealerRow[] {
  const target = rows.find((row) => row.id === id);
  if (!target) return rows as DealerRow[];
  const starring = !target.fav;
  return rows.map((row) => {
    if (row === target) return { ...row, fav: starring };
    if (starring && row.metal === target.metal && row.fav) return { ...row, fav: false };
    return row;
  });
}

// ------------------------------------------------------------ price, alarm

/** The row without the marks of a held reading or a refused one. */
export function withoutCheckMarks(row: DealerRow): DealerRow {
  if (!Object.hasOwn(row, 'unjudged') && !Object.hasOwn(row, 'checkNote')) return row;
  const { unjudged: _held, checkNote: _note, ...rest } = row;
  return rest;
}

/** The row with its new reading; a reading above the target re-arms a dismissed alarm. */
export function applyDealerPrice(row: DealerRow, price: DealerPrice | null): DealerRow {
  const rearm = price !== null && row.alertGbp !== null && price.gbp > row.alertGbp;
  return { ...withoutCheckMarks(row), price, alertDismissed: rearm ? false : row.alertDismissed };
}

/**
 * The row showing a reading taken while its melt value was unknown, so that
 * nothing could judge it yet. Until it is judged the row stands by the reading
 * before it (`standingPrice`): that one picks the preferred dealer, shows on
 * the metal card and drives the alarm, which this reading does not re-arm.
 */
export function holdDealerPrice(row: DealerRow, price: DealerPrice): DealerRow {
  return { ...withoutCheckMarks(row), price, unjudged: { before: standingPrice(row) } };
}

/** The reading the row stands by: its price, or while that waits to be judged, the reading before it. */
export function standingPrice(row: DealerRow): DealerPrice | null {
  return row.unjudged ? row.unjudged.before : row.price;
}

export function isAlarmActive(row: DealerRow): boolean {
  const price = standingPrice(row);
  return price !== null && row.alertGbp !== null && price.gbp <= row.alertGbp && row.alertDismissed !== true;
}

/** A target that is not a number > 0 leaves the row as it is. */
export function setAlarmTarget(row: DealerRow, targetGbp: number): DealerRow {
  if (!Number.isFinite(targetGbp) || targetGbp <= 0) return row;
  return { ...row, alertGbp: targetGbp, alertDismissed: false };
}

export function clearAlarmTarget(row: DealerRow): DealerRow {
  return { ...row, alertGbp: null, alertDismissed: false };
}

export function dismissAlarm(row: DealerRow): DealerRow {
  return { ...row, alertDismissed: true };
}

export type AlarmState = 'none' | 'armed' | 'active' | 'dismissed';

export function alarmState(row: DealerRow): AlarmState {
  if (row.alertGbp === null) return 'none';
  if (row.alertDismissed) return 'dismissed';
  return isAlarmActive(row) ? 'active' : 'armed';
}

// ----------------------------------------------------------- derived values

export function dealerFineGrams(row: Pick<DealerRow, 'metal' | 'type' | 'grams'>): number {
  return fineGramsOf(coinTypesForMetal(row.metal), row.type, row.grams);
}

export function dealerTypeLabel(row: Pick<DealerRow, 'metal' | 'type' | 'grams'>): string {
  return typeLabelOf(coinTypesForMetal(row.metal), row.type, row.grams);
}

/** Premium over melt in percent; none without a per-gram price or fine metal. */
export function premiumPct(priceGbp: number, fineGrams: number, gbpPerG: number | null | undefined): number | null {
  if (typeof gbpPerG !== 'number' || !Number.isFinite(gbpPerG) || gbpPerG <= 0) return null;
  if (!(fineGrams > 0)) return null;
  const melt = fineGrams * gbpPerG;
  return ((priceGbp - melt) / melt) * 100;
}
