// The price alarm's flash: the stylesheet's step animation, held paused and
// moved from one step to the other by one page timer. While an infinite
// animation runs, WebKit redraws the view on every frame although a step
// animation's picture changes only at its steps; a paused one is drawn again
// only when the timer moves it. One timer moves every flashing element, so
// they switch together, and it runs only while something flashes.
import { useLayoutEffect, type RefObject } from 'react';

export const alarmFlashAnimation = 'dealer-alert-flash';
/** Each of the flash's two looks is held this long (half of its 0.6 s cycle). */
export const alarmFlashStepMs = 300;

const flashing = new Set<Element>();
let timer: ReturnType<typeof setInterval> | undefined;
let step = 0;

function show(el: Element): void {
  // A page without the Web Animations API (a test's DOM) shows the first look.
  if (typeof el.getAnimations !== 'function') return;
  for (const animation of el.getAnimations()) {
    if ((animation as CSSAnimation).animationName === alarmFlashAnimation) animation.currentTime = step * alarmFlashStepMs;
  }
}

function next(): void {
  step = 1 - step;
  for (const el of flashing) show(el);
}

/** Flashes `el` (which carries the flash's class) in step with the others; the returned function stops it. */
export function startAlarmFlash(el: Element): () => void {
  if (flashing.size === 0) {
    step = 0;
    timer = setInterval(next, alarmFlashStepMs);
  }
  flashing.add(el);
  show(el);
  return () => {
    if (!flashing.delete(el) || flashing.size > 0) return;
    clearInterval(timer);
    timer = undefined;
  };
}

/** Flashes the element in `ref` while `on`, from before it is first painted so. */
export function useAlarmFlash(ref: RefObject<Element | null>, on: boolean): void {
  useLayoutEffect(() => {
    const el = ref.current;
    if (!on || el === null) return;
    return startAlarmFlash(el);
  }, [ref, on]);
}
