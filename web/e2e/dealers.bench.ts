// Figures of the dealer page readers in the real application (WebKitGTK):
// reading and deciding a 2 MB and a 20 MB product page, each against a plain
// DOMParser parse of the same HTML in the same run. No figure is asserted.
import { afterAll, beforeAll, expect, it } from 'vitest';
import { startApp, type AppHandle } from './harness/app';
import type { DealersUnderTest } from './fixtures/dealers-page';
import { pageBundle } from './fixtures/page-bundle';
import type { DealerRow } from '../src/domain/dealer-rows';
import { dealerRow } from '../src/testing/dealer-row';

const sovereign = dealerRow();

let app: AppHandle;

beforeAll(async () => {
  app = await startApp();
  await app.exec(await pageBundle('./dealers-page.ts'));
});

afterAll(async () => {
  await app?.stop();
});

it('decides a dealer page against a plain DOM parse of it', async () => {
  const lines: string[] = [];
  let cap = 0;
  for (const [name, chars, rounds] of [
    ['2 MB', 2_000_000, 7],
    ['20 MB', 20_000_000, 3],
  ] as const) {
    const r = await app.exec(
      (chars: number, rounds: number, row: DealerRow) =>
        (window as unknown as { dealersUnderTest: DealersUnderTest }).dealersUnderTest.bench(chars, rounds, row, 80),
      chars,
      rounds,
      sovereign,
    );
    expect(r.price).toBe(612.4);
    cap = r.cap;
    lines.push(
      `${name} page (${r.chars} chars), median of ${rounds}: pageViewFromHtml + decidePagePrice ${r.decideMs.toFixed(1).padStart(7)} ms; ` +
        `plain DOMParser parse ${r.parseMs.toFixed(1).padStart(7)} ms; ratio ${(r.decideMs / r.parseMs).toFixed(2)}`,
    );
  }
  process.stdout.write(
    `\n== dealer page readers (DOM parse capped at ${cap} chars of markup, scripts, styles and comments cut first)\n${lines.join('\n')}\n`,
  );
});
