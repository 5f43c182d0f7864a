// The intraday chart of the metal cards as the real application draws it:
// its marks never run under its captions, for a flat record as for a lively one.
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { startApp, type AppHandle } from './harness/app';
import { appNetworkEnv, startFixtureServer, type FixtureServer } from './harness/fixture-server';
import { feedFixture, type FeedFixture } from './fixtures/feeds';
import { livelySpotRecords, seedSpotArchives } from './fixtures/spot-archive';

let server: FixtureServer;
let feeds: FeedFixture;
let app: AppHandle;

interface Overlaps {
  charts: number;
  marks: number;
  overlaps: string[];
}

/** Every candle part against every caption, in page pixels. */
function chartOverlaps(): Overlaps {
  const result: Overlaps = { charts: 0, marks: 0, overlaps: [] };
  for (const chart of document.querySelectorAll('.card .chart')) {
    result.charts += 1;
    // A caption is its text's width across its own box, one em tall (line height 1).
    const captions = [...chart.querySelectorAll('.chart-scale')].map((caption) => {
      const range = document.createRange();
      range.selectNodeContents(caption);
      const text = range.getBoundingClientRect();
      const box = caption.getBoundingClientRect();
      return { name: caption.className, box: { left: text.left, right: text.right, top: box.top, bottom: box.bottom } };
    });
    for (const mark of chart.querySelectorAll('g.candle > *')) {
      result.marks += 1;
      const m = mark.getBoundingClientRect();
      for (const { name, box: c } of captions) {
        if (m.left <= c.right && c.left <= m.right && m.top < c.bottom && c.top < m.bottom) {
          result.overlaps.push(`${mark.tagName} ${m.top}-${m.bottom} × ${name} ${c.top}-${c.bottom}`);
        }
      }
    }
  }
  return result;
}

beforeAll(async () => {
  feeds = feedFixture();
  server = await startFixtureServer(feeds.routes);
  app = await startApp({ env: appNetworkEnv(server) });
  await app.waitFor(() => document.querySelector('.status-bar .updated') !== null, 60_000);
}, 120_000);

afterAll(async () => {
  await app?.stop();
  await server?.close();
});

describe('the intraday chart', () => {
  it('draws a flat record clear of the date caption', async () => {
    // A second refresh at the same prices gives each card one flat candle.
    await app.exec(() => (document.querySelector('button[title="Refresh now"]') as HTMLButtonElement).click());
    await app.waitFor(() => document.querySelectorAll('.card .chart g.candle').length === 2, 30_000);
    const found = await app.exec(chartOverlaps);
    expect(found, app.output()).toMatchObject({ charts: 2, overlaps: [] });
  });

  it('keeps a lively record with gaps clear of every caption', async () => {
    // Seeded while the spot feed fails, so that the page records nothing over the seed.
    feeds.set('price', { status: 503, text: 'down' });
    await seedSpotArchives(app, livelySpotRecords);
    await app.session.navigate('merovale://app/index.html');
    await app.waitFor(() => document.querySelectorAll('.card-gold .chart g.candle').length > 10, 30_000);
    const found = await app.exec(chartOverlaps);
    expect(found.charts).toBe(2);
    expect(found.marks).toBeGreaterThan(60);
    expect(found.overlaps).toEqual([]);
  });
});
