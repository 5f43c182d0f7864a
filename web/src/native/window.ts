import { callNativeCommand } from './bridge';
import { subscribeAppEvent } from './events';
import { bridge, isInApp } from './platform';

export interface LogicalWindowSize {
  width: number;
  height: number;
}

export interface AppWindow {
  readonly label: string;
  setSize(size: LogicalWindowSize): Promise<void>;
  /**
   * Shows the window the host holds hidden at its start (nothing once it is
   * shown), drawing `backdrop` (a CSS colour) until the page has painted;
   * `painted`: the page has since painted its first frame.
   */
  show(state: { backdrop?: string; painted?: boolean }): Promise<void>;
}

/** The window the page runs in, from the bridge's label; no native call. */
export function currentAppWindow(): AppWindow {
  const label = bridge()?.windowLabel ?? 'main';
  return {
    label,
    setSize: (size) =>
      callNativeCommand<void>('window.set_size', {
        label,
        value: { Logical: { width: size.width, height: size.height } },
      }),
    show: (state) => callNativeCommand<void>('window.show', { label, ...state }),
  };
}

export type CompositingListener = (composited: boolean) => void;

/** The event the host sends when the display starts or stops compositing. */
export const compositingEvent = 'merovale://compositing';

declare global {
  interface Window {
    /** Whether the display composited when this document started (set by the host). */
    __merovaleCompositing?: boolean;
  }
}

/**
 * Whether the display composites the window (draws its transparent pixels over
 * the desktop): the current state at once, then each change. Outside the
 * application the browser composites, so it is always true. Returns the
 * function that stops listening.
 */
export function subscribeCompositing(listener: CompositingListener): () => void {
  if (!isInApp()) {
    listener(true);
    return () => {};
  }
  let active = true;
  let stop: (() => Promise<void>) | undefined;
  const initial = window.__merovaleCompositing;
  listener(typeof initial === 'boolean' ? initial : true);
  subscribeAppEvent<{ composited?: unknown }>(compositingEvent, (e) => {
    const composited = e.payload?.composited;
    if (active && typeof composited === 'boolean') listener(composited);
  }).then(
    (unsubscribe) => {
      if (active) stop = unsubscribe;
      else unsubscribe().catch(() => {});
    },
    () => {},
  );
  return () => {
    active = false;
    stop?.().catch(() => {});
  };
}
