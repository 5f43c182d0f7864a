// The plain text of a web page as the AI is shown it. Pages are parsed with
// DOMParser into a detached document: its scripts never run and nothing it
// names is loaded.

export const aiPageTextCap = 20_000;

const droppedElements = 'script, style, noscript, svg, iframe, template';

function parseHtml(html: string): Document {
  return new DOMParser().parseFromString(html, 'text/html');
}

function visibleTextOf(doc: Document): string {
  const body = doc.body;
  if (!body) return '';
  for (const el of Array.from(body.querySelectorAll(droppedElements))) el.remove();
  return (body.textContent ?? '').replace(/\s+/g, ' ').trim();
}

/** All text under the body (hidden text included) without scripts, styles and the like, white space collapsed. */
export function pageVisibleText(html: string): string {
  return visibleTextOf(parseHtml(html));
}

// Cutting between the halves of a surrogate pair would leave a lone half that
// JSON readers on the other side reject.
function cutToCap(text: string): string {
  if (text.length <= aiPageTextCap) return text;
  const end = /[\uD800-\uDBFF]/.test(text[aiPageTextCap - 1]) ? aiPageTextCap - 1 : aiPageTextCap;
  return text.slice(0, end);
}

/** The page text, then its JSON-LD blocks under a heading; capped so a long page loses its metadata first. */
export function buildAiPageText(text: string, blocks: readonly string[]): string {
  const kept = blocks.map((b) => b.trim()).filter((b) => b !== '');
  const whole = kept.length > 0 ? `${text}\n\nPAGE METADATA (JSON-LD):\n${kept.join('\n')}` : text;
  return cutToCap(whole);
}

export function aiPageTextFromHtml(html: string): string {
  const doc = parseHtml(html);
  const blocks = Array.from(doc.querySelectorAll('script'))
    .filter((s) => s.getAttribute('type') === 'application/ld+json')
    .map((s) => s.textContent ?? '');
  return buildAiPageText(visibleTextOf(doc), blocks);
}
