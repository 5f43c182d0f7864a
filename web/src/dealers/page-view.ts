// What the dealer page readers see of one product page, taken from its markup
// as fetched or from the hidden browser view's report. Pages are hostile
// input: they are only ever read as text or through a detached DOMParser
// document (no script runs, nothing loads, no style applies), and every scan
// here is linear in the page's length.
import { pageVisibleText } from '../domain/page-text';
import type { HarvestPayload } from './harvest';

/** What the readers see of one page. */
export interface PageView {
  /** What a reader of the page sees, white space collapsed. */
  visible: string;
  /** JSON-LD block contents, unparsed. */
  jsonldBlocks: string[];
  /** Text searched for quantity-1 price rows. */
  qty1Source: string;
}

export const jsonLdScriptPattern = /<script[^>]*type\s*=\s*["']application\/ld\+json["'][^>]*>([\s\S]*?)<\/script>/i;

/**
 * At most this many characters of a fetched page's markup go through the DOM
 * parse, after its scripts, styles, comments and inline images are cut away
 * (none of them holds visible text). What is left of a real product page is a
 * few hundred thousand characters, so the cap only bites on a huge or hostile
 * page, whose parse it keeps under about a second in WebKit.
 */
export const pageParseCap = 3_000_000;

const scriptOpen = /<script/gi;
const scriptClose = /<\/script>/gi;
const jsonLdAt = new RegExp(jsonLdScriptPattern.source, 'iy');

function indexFrom(pattern: RegExp, text: string, from: number): number {
  pattern.lastIndex = from;
  return pattern.exec(text)?.index ?? -1;
}

/**
 * The contents of every JSON-LD script element, as `jsonLdScriptPattern`
 * matches them left to right. The pattern is tried once per tag and only where
 * a closing tag follows, so an unclosed tag or a run of "<script" cannot make
 * the search quadratic.
 */
export function jsonLdContents(html: string): string[] {
  const blocks: string[] = [];
  let pos = 0;
  let closeAt = -1;
  for (;;) {
    const open = indexFrom(scriptOpen, html, pos);
    if (open < 0) break;
    const tagEnd = html.indexOf('>', open);
    if (tagEnd < 0) break;
    if (closeAt < tagEnd) closeAt = indexFrom(scriptClose, html, tagEnd);
    if (closeAt < 0) break;
    jsonLdAt.lastIndex = open;
    const match = jsonLdAt.exec(html);
    if (match) {
      blocks.push(match[1].trim());
      pos = jsonLdAt.lastIndex;
    } else {
      // Every "<script" before the same ">" shares this tag's attributes.
      pos = tagEnd + 1;
    }
  }
  return blocks;
}

// The HTML tokenizer ends a script or style element at its first closing tag
// and a comment at its first "-->", so cutting them the same way before the
// parse leaves the visible text as the parse would give it.
const hiddenStart = /<!--|<(script|style)(?=[\s/>])/gi;
const hiddenEnd: Record<string, RegExp> = {
  '': /-->/g,
  script: /<\/script(?=[\s/>])/gi,
  style: /<\/style(?=[\s/>])/gi,
};

const dataUriRun = /[^"'\s>]*/y;
const longDataUri = 256;

// Inline images ("data:..." addresses) can be megabytes of attribute text and
// never hold visible text; each run is skipped whole, so this stays linear.
// Reads no further than it takes to give `limit` characters.
function withoutDataUris(markup: string, limit: number): string {
  const parts: string[] = [];
  let length = 0;
  let from = 0;
  for (let at = markup.indexOf('data:'); at >= 0 && length < limit; at = markup.indexOf('data:', from)) {
    dataUriRun.lastIndex = at + 5;
    dataUriRun.exec(markup);
    const end = dataUriRun.lastIndex;
    if (end - at > longDataUri) {
      parts.push(markup.slice(from, at + 5));
      length += at + 5 - from;
    } else {
      parts.push(markup.slice(from, end));
      length += end - from;
    }
    from = end;
  }
  if (length < limit) parts.push(markup.slice(from, from + limit - length));
  return parts.join('').slice(0, limit);
}

/**
 * The markup with scripts, styles, comments and long inline-image addresses
 * cut out, at most `cap` characters of it.
 */
export function parsableMarkup(html: string, cap = pageParseCap): string {
  const kept: string[] = [];
  let length = 0;
  let pos = 0;
  const keep = (raw: string) => {
    const part = withoutDataUris(raw, cap - length);
    kept.push(part);
    length += part.length;
  };
  while (length < cap) {
    hiddenStart.lastIndex = pos;
    const start = hiddenStart.exec(html);
    if (!start) {
      keep(html.slice(pos));
      break;
    }
    keep(html.slice(pos, start.index));
    const after = start.index + start[0].length;
    // "<!-->" and "<!--->" are whole (empty) comments to the tokenizer.
    const emptyComment = !start[1] && /^-?>/.exec(html.slice(after, after + 2));
    if (emptyComment) {
      pos = after + emptyComment[0].length;
      continue;
    }
    const end = hiddenEnd[(start[1] ?? '').toLowerCase()];
    end.lastIndex = after;
    const close = end.exec(html);
    // Unclosed: the rest of the page is that element, with no visible text.
    if (!close) break;
    pos = close.index + close[0].length;
    if (start[1]) {
      const tagEnd = html.indexOf('>', pos);
      pos = tagEnd < 0 ? html.length : tagEnd + 1;
    }
  }
  return kept.join('');
}

/** A directly fetched page: its visible text, its JSON-LD blocks and the whole HTML for quantity-1 rows. */
export function pageViewFromHtml(html: string): PageView {
  return {
    visible: pageVisibleText(parsableMarkup(html)),
    jsonldBlocks: jsonLdContents(html),
    qty1Source: html,
  };
}

/** A page as the hidden browser view reported it. */
export function pageViewFromHarvest(payload: HarvestPayload): PageView {
  return { visible: payload.text, jsonldBlocks: payload.jsonld, qty1Source: payload.qty1.join('\n') };
}
