// Benchmark figures: the built page's entry script, the chunks it loads
// later and the stylesheet, raw and as the executable stores them (brotli at
// the highest quality).
import { readdirSync, readFileSync } from 'node:fs';
import { join } from 'node:path';
import { brotliCompressSync, constants } from 'node:zlib';
import { it } from 'vitest';
import { repoRoot } from './harness/app';

it('page script and stylesheet sizes', () => {
  const assets = join(repoRoot, 'web/dist/assets');
  const rows = readdirSync(assets)
    .filter((f) => /^(index|chunk)-.*\.(js|css)$/.test(f))
    .sort()
    .map((f) => {
      const raw = readFileSync(join(assets, f));
      const packed = brotliCompressSync(raw, {
        params: { [constants.BROTLI_PARAM_QUALITY]: 11, [constants.BROTLI_PARAM_SIZE_HINT]: raw.length },
      });
      const kind = f.endsWith('.css') ? 'stylesheet' : f.startsWith('chunk-') ? 'chunk     ' : 'script    ';
      return `  ${kind} /assets/${f}: ${raw.length.toLocaleString('en-GB')} bytes raw, ${packed.length.toLocaleString('en-GB')} bytes brotli (${((100 * packed.length) / raw.length).toFixed(1)}%)`;
    });
  console.log(['page assets:', ...rows].join('\n'));
});
