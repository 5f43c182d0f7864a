// Benchmark: the Global Markets chart redrawn in the real application with
// eleven series of 600 monthly points each, against one series of 600 points
// measured in the same run. A redraw is a switch of the y-axis scale, which
// recomputes and redraws every line and requests nothing. Prints figures;
// asserts nothing about time.

import { afterAll, beforeAll, expect, it } from 'vitest';
import { startApp, type AppHandle } from './harness/app';
import { appNetworkEnv, startFixtureServer, type FixtureServer } from './harness/fixture-server';
import { feedFixture } from './fixtures/feeds';
import { marketsFixture, onlyGlobalMarkets } from './fixtures/markets';

const months = 600;
const rounds = 15;
const allKeys = ['us', 'nasdaq', 'eu', 'uk', 'ftse100', 'world', 'gold', 'silver', 'usd', 'gbp', 'bond'];

let server: FixtureServer;

beforeAll(async () => {
  const markets = marketsFixture({ months, fxSince: '1970-01-01', fromStart: true });
  server = await startFixtureServer([...markets.routes, ...feedFixture().routes]);
});

afterAll(async () => {
  await server?.close();
});

/** Shows only the panel with `hidden` hidden, on All, and waits until `lines` lines are drawn. */
async function seed(app: AppHandle, hidden: string[], lines: number): Promise<number[]> {
  await app.exec(
    (display: string, hiddenList: string) => {
      localStorage.clear();
      localStorage.setItem('merovale-display-v1', display);
      localStorage.setItem('merovale-gm-hidden-v1', hiddenList);
      localStorage.setItem('merovale-gm-range-v1', 'all');
    },
    JSON.stringify(onlyGlobalMarkets),
    JSON.stringify(hidden),
  );
  await app.session.navigate('merovale://app/index.html');
  await app.waitFor(`return document.querySelectorAll('.card-globalmarkets polyline').length === ${lines}`, 60_000);
  return app.exec(() =>
    [...document.querySelectorAll('.card-globalmarkets polyline')].map((p) => p.getAttribute('points')!.split(' ').length),
  );
}

interface Timing {
  /** Click to the redrawn chart laid out: the page's own work. */
  drawn: number;
  /** Click to the next frame after that, which includes waiting for the display. */
  frame: number;
}

async function timeOnce(app: AppHandle): Promise<Timing> {
  return app.execAsync(async () => {
    const frame = () => new Promise<void>((r) => requestAnimationFrame(() => r()));
    const active = document.querySelector('.gm-scale-btn.active')?.textContent;
    const other = [...document.querySelectorAll<HTMLButtonElement>('.gm-scale-btn')].find((b) => b.textContent !== active)!;
    const before = document.querySelector('.overlay-svg polyline')?.getAttribute('points');
    await frame();
    const start = performance.now();
    other.click();
    const end = start + 20_000;
    while (document.querySelector('.overlay-svg polyline')?.getAttribute('points') === before) {
      if (performance.now() > end) throw new Error('the chart was not redrawn');
      await new Promise((r) => setTimeout(r, 0));
    }
    void document.querySelector('.overlay-svg')!.getBoundingClientRect();
    const drawn = performance.now() - start;
    await frame();
    return { drawn, frame: performance.now() - start };
  });
}

const sorted = (times: number[]) => [...times].sort((a, b) => a - b);
const median = (times: number[]) => sorted(times)[Math.floor(times.length / 2)];
const describeTimes = (times: number[]) =>
  `${median(times).toFixed(1)} ms (min ${sorted(times)[0].toFixed(1)}, max ${sorted(times).at(-1)!.toFixed(1)})`;

async function measure(label: string, hidden: string[], lines: number): Promise<Timing> {
  const app = await startApp({ env: appNetworkEnv(server) });
  try {
    const points = await seed(app, hidden, lines);
    expect(points.every((n) => n === months)).toBe(true);
    await timeOnce(app);
    const times: Timing[] = [];
    for (let i = 0; i < rounds; i++) times.push(await timeOnce(app));
    const drawn = times.map((t) => t.drawn);
    const frame = times.map((t) => t.frame);
    const what = `${label} (${lines} × ${months} points), median of ${rounds}`;
    console.log(`global markets: ${what}: scale switch to the redrawn chart laid out ${describeTimes(drawn)}`);
    console.log(`global markets: ${what}: scale switch to the next frame ${describeTimes(frame)}`);
    return { drawn: median(drawn), frame: median(frame) };
  } finally {
    await app.stop();
  }
}

it('redraws eleven series of 600 monthly points, against one', async () => {
  const one = await measure('one series', allKeys.slice(1), 1);
  const eleven = await measure('eleven series', [], 11);
  console.log(
    `global markets: eleven series against one: laid out ${(eleven.drawn / one.drawn).toFixed(2)}×, to the next frame ${(eleven.frame / one.frame).toFixed(2)}×`,
  );
});
