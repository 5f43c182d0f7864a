// A dealer row for tests: an unpriced gold sovereign unless told otherwise.
import type { DealerRow } from '../domain/dealer-rows';

export function dealerRow(over: Partial<DealerRow> = {}): DealerRow {
  return {
    id: 1,
    label: 'Chards Sovereign',
    url: 'https://chards.example/sov',
    metal: 'gold',
    type: 'sov',
    grams: null,
    price: null,
    alertGbp: null,
    alertDismissed: false,
    fav: false,
    ...over,
  };
}
