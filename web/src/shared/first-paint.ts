// Work a component can leave until the frame that first shows it is on
// screen: what it draws then lies where the user has not looked yet.
import { useEffect, useState } from 'react';

/** False while the component's first frame is drawn; true from the task after that frame is painted. */
export function useAfterFirstPaint(): boolean {
  const [painted, setPainted] = useState(false);
  useEffect(() => {
    // The frame's own task ends with its paint; the timer's task comes after it.
    let timer = 0;
    const frame = requestAnimationFrame(() => {
      timer = window.setTimeout(() => setPainted(true));
    });
    return () => {
      cancelAnimationFrame(frame);
      window.clearTimeout(timer);
    };
  }, []);
  return painted;
}
