// How many dealer rows the card's first frame draws.

/** No dealer row is drawn shorter than this (its name line and its sub line). */
export const dealerRowMinHeightPx = 40;

/**
 * The rows a first frame can show: however high the card stands, a row past
 * this many lies below the window's bottom edge. The rest follow once that
 * frame is on screen, where they move nothing the user sees.
 */
export function firstFrameRowCount(windowHeight: number): number {
  return Math.max(1, Math.ceil(windowHeight / dealerRowMinHeightPx));
}
