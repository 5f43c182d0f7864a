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
