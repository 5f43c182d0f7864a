// The layout checker on small pages laid out by a real browser: each fault
// it knows, once, and a sound page that it passes.
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { startChromium, type ChromiumHandle } from './harness/chromium';
import { collectLayout, layoutFaults, type LayoutSnapshot } from './fixtures/layout-geometry';

let browser: ChromiumHandle;

beforeAll(async () => {
  browser = await startChromium();
  await browser.page.setViewportSize({ width: 300, height: 600 });
});

afterAll(async () => {
  await browser?.close();
});

const style = `
  body { margin: 0; font: 12px sans-serif; }
  .card { width: 200px; margin: 10px; border: 1px solid; padding: 4px; }
  .row { display: flex; gap: 4px; }
  .cut { overflow: hidden; text-overflow: ellipsis; white-space: nowrap; }
  .list { max-height: 40px; overflow-y: auto; }
  .list div { height: 20px; }
`;

async function faultsOf(body: string): Promise<string[]> {
  await browser.page.setContent(`<!doctype html><style>${style}</style>${body}`);
  const snapshot = (await browser.page.evaluate(`(${collectLayout.toString()})('.card', 'button, .one-line')`)) as LayoutSnapshot;
  return layoutFaults(snapshot);
}

describe('layoutFaults of a page laid out by the browser', () => {
  it('passes a sound card: a readable ellipsis with its tooltip, a list scrolled out of sight', async () => {
    const faults = await faultsOf(`
      <section class="card">
        <div class="row"><span class="cut" style="flex: 1" title="A long dealer name that will not fit">A long dealer name that will not fit</span><button>✕</button></div>
        <div class="list">${'<div>row</div>'.repeat(6)}</div>
      </section>`);
    expect(faults).toEqual([]);
  });

  it.each([
    {
      fault: 'a control that leaves its card',
      body: '<section class="card"><div class="row"><span style="flex: none; width: 190px">name</span><button>✕</button></div></section>',
      expected: [/^button "✕" leaves section.card by \d/],
    },
    {
      fault: 'two texts over each other',
      body: '<section class="card"><span>first</span><span style="margin-left: -20px">second</span></section>',
      expected: [/^span "first" overlaps span "second"$/],
    },
    {
      fault: 'a text over a control',
      body: '<section class="card"><button>press</button><span style="position: relative; left: -30px">label</span></section>',
      expected: [/^button "press" overlaps span "label"$/],
    },
    {
      fault: 'a name cut past reading, with no tooltip',
      body: '<section class="card"><div class="row"><span class="cut" style="width: 14px">Chards Sovereign</span></div></section>',
      expected: [/^span.cut "Chards Sovereign" is cut to \d+(\.\d)?px, less than a readable name$/, /is cut with no tooltip/],
    },
    {
      fault: 'a text cut without an ellipsis',
      body: '<section class="card"><div style="overflow: hidden; width: 30px; white-space: nowrap">Sovereigns (12)</div></section>',
      expected: [/^div "Sovereigns \(12\)" is cut off$/],
    },
    {
      fault: 'a label broken across lines',
      body: '<section class="card"><span class="one-line" style="display: inline-block; width: 30px">Gold LT</span></section>',
      expected: [/^span.one-line "Gold LT" breaks onto 2 lines$/],
    },
    {
      fault: 'a list that scrolls sideways',
      body: '<section class="card"><div style="overflow-x: auto"><div style="width: 260px">wide</div></div></section>',
      expected: [/^div scrolls sideways$/],
    },
    {
      fault: 'a page that scrolls sideways',
      body: '<div style="width: 400px">wide page</div>',
      expected: [/^the page scrolls sideways: 400 wide in a view of 300$/],
    },
  ])('finds $fault', async ({ body, expected }) => {
    const faults = await faultsOf(body);
    expect(faults, faults.join('\n')).toHaveLength(expected.length);
    expected.forEach((pattern, i) => expect(faults[i]).toMatch(pattern));
  });
});
