export type Metal = 'gold' | 'silver';

/** The one conversion between per-ounce and per-gram prices. */
export const troyOunceGrams = 31.1034768;

/** Fine gold in one sovereign, in grams. */
export const sovereignFineGrams = 7.3224;
