// Each metal card's chart range, kept as plain text.

import type { Metal } from '../shared/units';
import { readStored, writeStored } from '../shared/storage';
import { isRangeKey, type RangeKey } from '../domain/range-options';

// An earlier version kept one range for both cards; it is read, never written.
const sharedRangeKey = 'merovale-lt-range-v1';

function metalRangeKey(metal: Metal): string {
  return `merovale-lt-range-${metal}-v1`;
}

export function loadMetalRange(metal: Metal): RangeKey {
  for (const key of [metalRangeKey(metal), sharedRangeKey]) {
    const value = readStored(key);
    if (isRangeKey(value)) return value;
  }
  return '10y';
}

export function saveMetalRange(metal: Metal, range: RangeKey): void {
  writeStored(metalRangeKey(metal), range);
}
