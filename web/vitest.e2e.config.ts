import { defineConfig } from 'vitest/config';

// End-to-end tests: they drive the real application through WebDriver and
// real Chromium through playwright-core, one file at a time.
export default defineConfig({
  test: {
    include: ['e2e/**/*.e2e.ts'],
    environment: 'node',
    fileParallelism: false,
    testTimeout: 120_000,
    hookTimeout: 120_000,
    env: { TZ: 'Europe/London', LANG: 'en_GB.UTF-8' },
  },
});
