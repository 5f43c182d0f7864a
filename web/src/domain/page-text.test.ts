// @vitest-environment jsdom
import { describe, expect, it } from 'vitest';
import { aiPageTextCap, aiPageTextFromHtml, buildAiPageText, pageVisibleText } from './page-text';

describe('pageVisibleText', () => {
  it('drops scripts, styles and the like, keeps hidden text, collapses white space', () => {
    const html = `<html><head><title>T</title><style>.a{}</style></head><body>
      <h1>Britannia\u00a0 1oz</h1><script>document.title = 'x'</script>
      <div hidden>£812.50</div><noscript>enable js</noscript><svg><text>chart</text></svg>
      <iframe>frame</iframe><template><p>tpl</p></template>
      <p>In
        stock</p></body></html>`;
    expect(pageVisibleText(html)).toBe('Britannia 1oz £812.50 In stock');
  });

  it('never runs the page: scripts and handlers stay inert', () => {
    const marker = globalThis as { hostile?: boolean };
    pageVisibleText('<body><img src="x" onerror="globalThis.hostile = true"><script>globalThis.hostile = true</script>ok</body>');
    expect(marker.hostile).toBeUndefined();
  });

  it('gives the empty text for a document without body text', () => {
    expect(pageVisibleText('')).toBe('');
    expect(pageVisibleText('<frameset></frameset>')).toBe('');
  });
});

describe('buildAiPageText', () => {
  it('adds the trimmed non-empty blocks under a heading', () => {
    expect(buildAiPageText('Price £10', [' {"a":1} ', '  ', '{"b":2}'])).toBe('Price £10\n\nPAGE METADATA (JSON-LD):\n{"a":1}\n{"b":2}');
    expect(buildAiPageText('Price £10', ['', ' '])).toBe('Price £10');
  });

  it('caps the text at 20,000 units, losing the metadata first', () => {
    const text = 'x'.repeat(30_000);
    expect(buildAiPageText(text, ['{"offers":1}'])).toBe('x'.repeat(aiPageTextCap));
    const short = 'y'.repeat(19_990);
    expect(buildAiPageText(short, ['{"offers":12345}'])).toBe(`${short}\n\nPAGE MET`);
  });

  it('does not leave half of a surrogate pair at the cut', () => {
    const cut = buildAiPageText(`${'a'.repeat(aiPageTextCap - 1)}🪙 tail`, []);
    expect(cut).toBe('a'.repeat(aiPageTextCap - 1));
    expect(buildAiPageText(`${'a'.repeat(aiPageTextCap - 2)}🪙 tail`, [])).toBe(`${'a'.repeat(aiPageTextCap - 2)}🪙`);
  });
});

describe('aiPageTextFromHtml', () => {
  it('adds the JSON-LD blocks in document order', () => {
    const html = `<head><script type="application/ld+json">{"@type":"Product"}</script></head>
      <body>£99<script type="application/json">{"no":1}</script>
      <script type="application/ld+json"> {"price":"99"} </script></body>`;
    expect(aiPageTextFromHtml(html)).toBe('£99\n\nPAGE METADATA (JSON-LD):\n{"@type":"Product"}\n{"price":"99"}');
  });
});
