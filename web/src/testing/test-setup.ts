// Shared set-up for the page's unit tests. Component tests opt into jsdom with
// a `// @vitest-environment jsdom` line; plain modules run in node.
import { afterEach } from 'vitest';

afterEach(async () => {
  if (typeof document !== 'undefined') {
    const { cleanup } = await import('@testing-library/react');
    cleanup();
  }
  if (typeof localStorage !== 'undefined') localStorage.clear();
});
