import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { alarmFlashAnimation, startAlarmFlash } from './alarm-flash';

/** An element with the flash's animation and a transition beside it; `time` reads the flash's current time. */
function flashingElement() {
  const flash = { animationName: alarmFlashAnimation, currentTime: 0 as number | null };
  const other = { transitionProperty: 'transform', currentTime: 40 as number | null };
  const el = { getAnimations: () => [flash, other] } as unknown as Element;
  return { el, time: () => flash.currentTime, other };
}

describe('the alarm flash', () => {
  beforeEach(() => vi.useFakeTimers());
  afterEach(() => vi.useRealTimers());

  it('moves every flashing element to the other look together, every 0.3 s, and leaves other animations alone', () => {
    const a = flashingElement();
    const b = flashingElement();
    const stopA = startAlarmFlash(a.el);
    vi.advanceTimersByTime(100);
    const stopB = startAlarmFlash(b.el);
    expect([a.time(), b.time()]).toEqual([0, 0]);
    vi.advanceTimersByTime(199);
    expect([a.time(), b.time()]).toEqual([0, 0]);
    vi.advanceTimersByTime(1);
    expect([a.time(), b.time()]).toEqual([300, 300]);
    // One joining in the second look starts in it.
    const c = flashingElement();
    const stopC = startAlarmFlash(c.el);
    expect(c.time()).toBe(300);
    vi.advanceTimersByTime(300);
    expect([a.time(), b.time(), c.time()]).toEqual([0, 0, 0]);
    expect(a.other.currentTime).toBe(40);
    for (const stop of [stopA, stopB, stopC]) stop();
  });

  it('runs no timer while nothing flashes, and starts again from the first look', () => {
    const a = flashingElement();
    const b = flashingElement();
    const stopA = startAlarmFlash(a.el);
    const stopB = startAlarmFlash(b.el);
    vi.advanceTimersByTime(300);
    stopA();
    stopA();
    expect(vi.getTimerCount()).toBe(1);
    vi.advanceTimersByTime(300);
    expect([a.time(), b.time()]).toEqual([300, 0]);
    stopB();
    expect(vi.getTimerCount()).toBe(0);
    vi.advanceTimersByTime(900);
    const c = flashingElement();
    c.el.getAnimations()[0].currentTime = 300;
    const stopC = startAlarmFlash(c.el);
    expect(c.time()).toBe(0);
    stopC();
  });

  it('leaves an element without the Web Animations API as it is', () => {
    const stop = startAlarmFlash({} as Element);
    expect(() => vi.advanceTimersByTime(600)).not.toThrow();
    stop();
    expect(vi.getTimerCount()).toBe(0);
  });
});
