import { useEffect, useRef, type RefObject } from 'react';

/**
 * While `open`, closes a popup note on Escape or on a mouse press outside
 * every element in `inside`. The listeners exist only while it is open.
 */
export function useDismiss(open: boolean, inside: readonly RefObject<HTMLElement | null>[], close: () => void): void {
  const latest = useRef({ inside, close });
  latest.current = { inside, close };
  useEffect(() => {
    if (!open) return;
    const onKey = (e: KeyboardEvent) => {
      if (e.key === 'Escape') latest.current.close();
    };
    const onPress = (e: MouseEvent) => {
      const target = e.target as Node | null;
      if (target && latest.current.inside.some((ref) => ref.current?.contains(target))) return;
      latest.current.close();
    };
    document.addEventListener('keydown', onKey);
    document.addEventListener('mousedown', onPress);
    return () => {
      document.removeEventListener('keydown', onKey);
      document.removeEventListener('mousedown', onPress);
    };
  }, [open]);
}
