// Tests: whether the page has painted its first frame with content, as
// shared/first-paint.ts reads it. Restored with the test's other mocks.
import { vi } from 'vitest';

export function pagePainted(painted = true): void {
  vi.spyOn(performance, 'getEntriesByType').mockImplementation((type: string) =>
    type === 'paint' && painted ? [{ name: 'first-contentful-paint' } as PerformanceEntry] : [],
  );
}
