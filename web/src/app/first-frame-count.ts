// How many panels the last start's first frame needed to reach the window's
// bottom edge, kept for the same window size and the same shown panels, in
// their order. A start that finds it draws that many at once and lays the page
// out once; each pass it saves is a render, a layout and the effects React
// runs between passes. Nothing depends on it being right: too few and the
// dashboard adds panels as without it, too many and a panel below the window
// is drawn a frame early.
import { keptCount, type WindowShape } from '../shared/kept-count';

export const firstFrameCountKey = 'merovale-first-frame-v1';

export interface FirstFrameShape extends WindowShape {
  panels: readonly string[];
}

const kept = keptCount<FirstFrameShape>(
  firstFrameCountKey,
  'count',
  (stored, shape) =>
    Array.isArray(stored.panels) && stored.panels.length === shape.panels.length && stored.panels.every((id, i) => id === shape.panels[i]),
);

/** The count the last start needed for this shape, or null when it was another shape or none is kept. */
export function rememberedFirstFrameCount(shape: FirstFrameShape): number | null {
  const count = kept.read(shape);
  return count !== null && count <= shape.panels.length ? count : null;
}

/** Keeps `count` for the shape, writing only when it changed. */
export function rememberFirstFrameCount(shape: FirstFrameShape, count: number): void {
  kept.keep({ width: shape.width, height: shape.height, panels: [...shape.panels] }, count);
}
