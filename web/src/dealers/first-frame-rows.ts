// How many dealer rows the card's first frame draws. The rest follow once that
// frame is on screen, where they move nothing the user sees.
import { keptCount } from '../shared/kept-count';

/** No dealer row is drawn shorter than this (its name line and its sub line). */
export const dealerRowMinHeightPx = 40;

/** How many of its rows the last start's first frame had in the window, kept for that window's size. */
export const firstFrameRowsKey = 'merovale-first-frame-rows-v1';

const kept = keptCount(firstFrameRowsKey, 'rows');

/** However high the card stands, a row past this many lies below the window's bottom edge. */
export function firstFrameRowCount(windowHeight: number): number {
  return Math.max(1, Math.ceil(windowHeight / dealerRowMinHeightPx));
}

/**
 * The rows a first frame draws: as many as reached into the window in the
 * last start's first frame at the same window size, else as many as the
 * window could show. Nothing depends on the kept count being right: the card
 * checks it before the frame is painted (`needsMoreRows`).
 */
export function firstFrameRows(width: number, height: number): number {
  const most = firstFrameRowCount(height);
  return Math.min(kept.read({ width, height }) ?? most, most);
}

/**
 * Whether the first frame's `drawn` rows of `total`, the last of them ending
 * at `lastBottom`, leave a gap above the window's bottom edge that more rows
 * would fill.
 */
export function needsMoreRows(drawn: number, total: number, lastBottom: number, height: number): boolean {
  return drawn < total && drawn < firstFrameRowCount(height) && lastBottom < height;
}

/** Keeps how many rows (`tops`: where each drawn row starts) reached into the window, writing only when it changed. */
export function rememberFirstFrameRows(width: number, height: number, tops: readonly number[]): void {
  kept.keep({ width, height }, Math.max(1, tops.filter((top) => top < height).length));
}
