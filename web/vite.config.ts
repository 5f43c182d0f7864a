import { defineConfig } from 'vitest/config';
import react from '@vitejs/plugin-react';

// The page is embedded in the native executable: one entry script (the only
// one named "index-", whose hash the security policy carries), the chunks it
// loads later, the start's short-lived worker, one stylesheet, no inlined
// assets beyond what the security policy allows.
export default defineConfig({
  plugins: [react()],
  base: '/',
  build: {
    outDir: 'dist',
    emptyOutDir: true,
    cssCodeSplit: false,
    assetsInlineLimit: 0,
    modulePreload: { polyfill: false },
    target: 'es2022',
    rollupOptions: {
      output: {
        // Characters beyond ASCII are written as escapes: WebKit holds and lexes
        // a script with any character past Latin-1 as a 16-bit string, twice
        // the size; all ASCII, the bundle stays 8-bit and starts sooner.
        charset: 'ascii',
        entryFileNames: 'assets/index-[hash].js',
        chunkFileNames: 'assets/chunk-[name]-[hash].js',
        assetFileNames: (info) =>
          (info.names ?? []).some((n) => n.endsWith('.css')) ? 'assets/index-[hash][extname]' : 'assets/[name]-[hash][extname]',
      },
    },
  },
  server: { port: 1420, strictPort: true },
  test: {
    include: ['src/**/*.test.{ts,tsx}', 'eslint/**/*.test.js'],
    environment: 'node',
    setupFiles: ['src/testing/test-setup.ts'],
    // CI machines may have two cores under load; no test here is about speed.
    testTimeout: 30_000,
    env: { TZ: 'Europe/London', LANG: 'en_GB.UTF-8' },
  },
});
