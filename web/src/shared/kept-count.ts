// A count the page keeps from one start to the next for the window it was
// measured in: read back only in a window of the same size (and whatever else
// the caller's `sameRest` compares), written only when it changed. What it
// counts is the caller's; nothing may depend on it being right.
import { isRecord, readStoredJson, writeStoredJson } from './storage';

export interface WindowShape {
  width: number;
  height: number;
}

export interface KeptCount<S extends WindowShape> {
  /** The whole count of at least 1 kept for `shape`, or null when it was another shape or none is kept. */
  read(shape: S): number | null;
  /** Keeps `count` for `shape` (stored as the shape's fields and `field`), writing only when it changed. */
  keep(shape: S, count: number): void;
}

export function keptCount<S extends WindowShape>(
  key: string,
  field: string,
  sameRest: (stored: Record<string, unknown>, shape: S) => boolean = () => true,
): KeptCount<S> {
  const read = (shape: S): number | null => {
    const stored = readStoredJson(key);
    if (!isRecord(stored) || stored.width !== shape.width || stored.height !== shape.height || !sameRest(stored, shape)) return null;
    const count = stored[field];
    return typeof count === 'number' && Number.isInteger(count) && count >= 1 ? count : null;
  };
  return {
    read,
    keep(shape, count) {
      if (read(shape) !== count) writeStoredJson(key, { ...shape, [field]: count });
    },
  };
}
