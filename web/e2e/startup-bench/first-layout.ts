// Diagnostic runs apart from the measured ones: the page's first layout split
// by the parts of the dashboard and by the fonts its text needs.
import { pageUntil } from '../fixtures/page-script-run';
import { median } from './figures';
import { runUnansweredCopy } from './unanswered-runs';

// Run as the page's document starts (the test build's prelude seam), in
// diagnostic runs apart from the measured ones: the first read of the geometry
// of a part of the dashboard (its one forced layout before the first frame) is
// preceded by laying the page out part by part, each child of the dashboard's
// container shown in turn, and the time of each layout kept. One-off costs
// (a font's first use, the stylesheet's first match) fall to the first part
// that needs them.
const layoutSplitPrelude = `(() => {
  const read = Element.prototype.getBoundingClientRect;
  let done = false;
  const name = (el) => {
    const cls = typeof el.className === 'string' ? el.className : '';
    const card = /\\bcard-([a-z]+)/.exec(cls);
    return card ? card[1] : cls.split(' ')[0] || el.tagName.toLowerCase();
  };
  Element.prototype.getBoundingClientRect = function () {
    const app = done ? null : this.closest('.app');
    if (app) {
      done = true;
      const parts = [...app.children];
      const shown = parts.map((p) => p.style.display);
      for (const p of parts) p.style.display = 'none';
      let t = performance.now();
      read.call(document.body);
      const split = [['page without its parts', performance.now() - t]];
      parts.forEach((p, i) => {
        p.style.display = shown[i];
        t = performance.now();
        read.call(document.body);
        split.push([name(p) + ' (' + p.querySelectorAll('*').length + ' nodes)', performance.now() - t]);
      });
      window.__merovaleLayoutSplit = split;
    }
    return read.call(this);
  };
})();`;

/** In diagnostic runs (median of 3), in copies of `pristineHome` under `work`: the page's first layout, part by part. */
export async function firstLayoutByPart(work: string, pristineHome: string): Promise<[string, number][]> {
  const runs: [string, number][][] = [];
  const body = `${pageUntil} return await until('the first layout', () => window.__merovaleLayoutSplit);`;
  for (let i = 0; i < 3; i++) runs.push(await runUnansweredCopy<[string, number][]>(work, pristineHome, body, layoutSplitPrelude));
  return runs[0].map(([part], i) => [part, median(runs.map((r) => r[i]?.[1] ?? NaN))]);
}

// Run as the page's document starts, in diagnostic runs: every text in one
// font description (family, size, weight, style, figures), so the first
// layout makes and matches one font where the page's own stylesheet needs one
// per description.
const oneFontPrelude = `(() => {
  const style = document.createElement('style');
  style.textContent = '* { font: 400 12px sans-serif !important; font-variant-numeric: normal !important; }';
  (document.head ?? document.documentElement).appendChild(style);
})();`;

// Once the first frame is painted: the layouts forced before it, and how many
// font descriptions the text in the window uses (hidden text that holds room
// for a price among it: its lines are laid out too).
const fontsBody = `${pageUntil}
  await until('the first frame', () => performance.getEntriesByType('paint').length > 0);
  const layout = performance.getEntriesByName('merovale-forced-layout', 'measure').reduce((a, m) => a + m.duration, 0);
  const descriptions = new Set();
  const walker = document.createTreeWalker(document.body, NodeFilter.SHOW_TEXT);
  for (let n = walker.nextNode(); n; n = walker.nextNode()) {
    const el = n.parentElement;
    if (!el || !n.textContent.trim()) continue;
    const r = el.getBoundingClientRect();
    if (r.width === 0 || r.top >= innerHeight || r.bottom <= 0) continue;
    const cs = getComputedStyle(el);
    descriptions.add([cs.fontFamily, cs.fontSize, cs.fontWeight, cs.fontStyle, cs.fontVariantNumeric].join('|'));
  }
  return { layout, fonts: descriptions.size };`;

/**
 * In diagnostic runs (median of 3 each, alternating): the first layout as the
 * page is, with the number of font descriptions its first frame uses, and
 * with every text in one.
 */
export async function firstLayoutByFonts(work: string, pristineHome: string): Promise<{ asIs: number; fonts: number; oneFont: number }> {
  const asIs: number[] = [];
  const oneFont: number[] = [];
  const fonts: number[] = [];
  for (let i = 0; i < 3; i++) {
    const page = await runUnansweredCopy<{ layout: number; fonts: number }>(work, pristineHome, fontsBody);
    asIs.push(page.layout);
    fonts.push(page.fonts);
    oneFont.push((await runUnansweredCopy<{ layout: number }>(work, pristineHome, fontsBody, oneFontPrelude)).layout);
  }
  return { asIs: median(asIs), fonts: median(fonts), oneFont: median(oneFont) };
}
