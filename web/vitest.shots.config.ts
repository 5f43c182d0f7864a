import { defineConfig } from 'vitest/config';
import e2e from './vitest.e2e.config';

// Screenshots of the real application (scripts/screenshot.sh): cases that
// take pictures and check nothing, kept out of the end-to-end suite.
export default defineConfig({
  test: { ...e2e.test, include: ['e2e/**/*.shots.ts'] },
});
