import { defineConfig } from 'vitest/config';

// Benchmarks against the real application (scripts/bench.sh): one file at a
// time, output printed as it comes.
export default defineConfig({
  test: {
    include: ['e2e/**/*.bench.ts'],
    environment: 'node',
    fileParallelism: false,
    testTimeout: 600_000,
    hookTimeout: 120_000,
    env: { TZ: 'Europe/London', LANG: 'en_GB.UTF-8' },
  },
});
