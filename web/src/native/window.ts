import { callNativeCommand } from './bridge';
import { bridge } from './platform';

export interface LogicalWindowSize {
  width: number;
  height: number;
}

export interface AppWindow {
  readonly label: string;
  setSize(size: LogicalWindowSize): Promise<void>;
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
  };
}

export type CompositingListener = (composited: boolean) => void;

/**
 * Whether the display composites the window (draws its transparent pixels over
 * the desktop): the current state at once, then each change. Outside the
 * application the browser composites, so it is always true.
 */
export function subscribeCompositing(listener: CompositingListener): () => void {
  listener(true);
  return () => {};
}
