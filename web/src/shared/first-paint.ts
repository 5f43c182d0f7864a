// Work a component can leave until the page's first frame is on screen: what
// it draws then lies where the user has not looked yet.
import { useEffect, useState } from 'react';

/** Whether the page has painted its first frame with content. */
function pagePainted(): boolean {
  return (
    typeof performance.getEntriesByType === 'function' &&
    performance.getEntriesByType('paint').some((e) => e.name === 'first-contentful-paint')
  );
}

/**
 * False while a component drawn before the page's first paint is drawn;
 * true from the task after the frame that shows it is painted, and from the
 * start for a component the page draws later.
 */
export function useAfterFirstPaint(): boolean {
  const [painted, setPainted] = useState(pagePainted);
  useEffect(() => {
    if (painted) return;
    // The frame's own task ends with its paint; the timer's task comes after it.
    let timer = 0;
    const frame = requestAnimationFrame(() => {
      timer = window.setTimeout(() => setPainted(true));
    });
    return () => {
      cancelAnimationFrame(frame);
      window.clearTimeout(timer);
    };
  }, [painted]);
  return painted;
}
