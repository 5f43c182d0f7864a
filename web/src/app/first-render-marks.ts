// Timings of the page's first render for `make bench`, read through the
// Performance API: for each pass React makes before the first paint, its
// render (the dashboard's body to the last component drawn), its commit
// (to the first layout effect, the document changed) and the panels' layout
// effects; the layouts forced on the way are timed by shared/forced-layout.ts.
// Nothing is recorded after the first frame is in the document.
import { useLayoutEffect } from 'react';

let pass = 0;
let open = true;
let renderBegin = 0;
let renderEnd = 0;
let committed = 0;

function measure(name: string, start: number, end: number): void {
  performance.measure(`merovale-${name}`, { start, end, detail: { pass } });
}

/** Called first in the dashboard's body. */
export function markRenderBegin(): void {
  if (!open) return;
  pass += 1;
  renderBegin = performance.now();
  // From the end of the start's reads to the dashboard's first body: the
  // root made and React's own first work, before any of the page's components.
  const read = pass === 1 ? performance.getEntriesByName('merovale-store-read', 'mark')[0] : undefined;
  if (read) measure('before-dashboard', read.startTime, renderBegin);
}

/** The last component the dashboard draws: its body is the render's end. */
export function RenderEnd(): null {
  if (open) renderEnd = performance.now();
  return null;
}

const panelBegins = new Map<string, number>();

/** Drawn just before a panel: its subtree renders between this and `PanelRenderEnd`. */
export function PanelRenderBegin({ id }: { id: string }): null {
  if (open) panelBegins.set(id, performance.now());
  return null;
}

/** Drawn just after a panel. */
export function PanelRenderEnd({ id }: { id: string }): null {
  const begin = panelBegins.get(id);
  if (open && begin !== undefined) measure(`panel-${id}`, begin, performance.now());
  return null;
}

/** The first component the dashboard draws: its layout effect runs once the document holds the pass. */
export function CommitStart(): null {
  useLayoutEffect(() => {
    if (!open || renderBegin === 0) return;
    committed = performance.now();
    measure('render', renderBegin, renderEnd);
    measure('commit', renderEnd, committed);
  });
  return null;
}

/** Called first in the dashboard's own layout effect, which runs after those of every panel. */
export function markLayoutEffects(): void {
  if (!open || committed === 0) return;
  // A layout a panel's own effect forces is timed as a forced layout, not as the effect's.
  const forced = performance
    .getEntriesByName('merovale-forced-layout', 'measure')
    .filter((m) => m.startTime >= committed)
    .reduce((sum, m) => sum + m.duration, 0);
  performance.measure('merovale-layout-effects', {
    start: committed,
    duration: Math.max(0, performance.now() - committed - forced),
    detail: { pass },
  });
}

/** The first frame is in the document: nothing more is recorded. */
export function endFirstRender(): void {
  if (!open) return;
  open = false;
  performance.mark('merovale-first-render', { detail: { passes: pass } });
}

/** The name of the mark set once the page has gone on from its first frame. */
export const firstFrameFollowedMark = 'merovale-first-frame-followed';

/**
 * The page has gone on from its first frame: what waited for it (the panels
 * below the window, the window's fit) is under way. Marked once a document.
 */
export function markFirstFrameFollowed(): void {
  if (performance.getEntriesByName(firstFrameFollowedMark, 'mark').length === 0) performance.mark(firstFrameFollowedMark);
}
