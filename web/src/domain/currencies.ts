// The 31 display currencies, the device's own currency, the user's two
// currency choices and money text in the device's locale.

import { usableNumber } from '../shared/numbers';
import { isRecord, readStoredJson, writeStoredJson } from '../shared/storage';
import type { FxRates } from './feed-types';

export interface CurrencyOption {
  code: string;
  name: string;
}

export const currencyOptions: readonly CurrencyOption[] = [
  { code: 'USD', name: 'US Dollar' },
  { code: 'EUR', name: 'Euro' },
  { code: 'GBP', name: 'British Pound' },
  { code: 'JPY', name: 'Japanese Yen' },
  { code: 'CHF', name: 'Swiss Franc' },
  { code: 'AUD', name: 'Australian Dollar' },
  { code: 'CAD', name: 'Canadian Dollar' },
  { code: 'CNY', name: 'Chinese Yuan' },
  { code: 'HKD', name: 'Hong Kong Dollar' },
  { code: 'NZD', name: 'New Zealand Dollar' },
  { code: 'SGD', name: 'Singapore Dollar' },
  { code: 'INR', name: 'Indian Rupee' },
  { code: 'BGN', name: 'Bulgarian Lev' },
  { code: 'BRL', name: 'Brazilian Real' },
  { code: 'CZK', name: 'Czech Koruna' },
  { code: 'DKK', name: 'Danish Krone' },
  { code: 'HUF', name: 'Hungarian Forint' },
  { code: 'IDR', name: 'Indonesian Rupiah' },
  { code: 'ILS', name: 'Israeli Shekel' },
  { code: 'ISK', name: 'Icelandic Króna' },
  { code: 'KRW', name: 'South Korean Won' },
  { code: 'MXN', name: 'Mexican Peso' },
  { code: 'MYR', name: 'Malaysian Ringgit' },
  { code: 'NOK', name: 'Norwegian Krone' },
  { code: 'PHP', name: 'Philippine Peso' },
  { code: 'PLN', name: 'Polish Złoty' },
  { code: 'RON', name: 'Romanian Leu' },
  { code: 'SEK', name: 'Swedish Krona' },
  { code: 'THB', name: 'Thai Baht' },
  { code: 'TRY', name: 'Turkish Lira' },
  { code: 'ZAR', name: 'South African Rand' },
];

const euroRegions = [
  'AT',
  'BE',
  'CY',
  'DE',
  'EE',
  'ES',
  'FI',
  'FR',
  'GR',
  'HR',
  'IE',
  'IT',
  'LT',
  'LU',
  'LV',
  'MT',
  'NL',
  'PT',
  'SI',
  'SK',
];

export const regionCurrencies: Readonly<Record<string, string>> = {
  US: 'USD',
  GB: 'GBP',
  JP: 'JPY',
  CH: 'CHF',
  AU: 'AUD',
  CA: 'CAD',
  CN: 'CNY',
  HK: 'HKD',
  NZ: 'NZD',
  SG: 'SGD',
  IN: 'INR',
  BG: 'BGN',
  BR: 'BRL',
  CZ: 'CZK',
  DK: 'DKK',
  HU: 'HUF',
  ID: 'IDR',
  IL: 'ILS',
  IS: 'ISK',
  KR: 'KRW',
  MX: 'MXN',
  MY: 'MYR',
  NO: 'NOK',
  PH: 'PHP',
  PL: 'PLN',
  RO: 'RON',
  SE: 'SEK',
  TH: 'THB',
  TR: 'TRY',
  ZA: 'ZAR',
  ...Object.fromEntries(euroRegions.map((region) => [region, 'EUR'])),
};

export const fallbackCurrency = 'GBP';

const listedCodes = new Set(currencyOptions.map((c) => c.code));

export function isCurrencyListed(code: unknown): code is string {
  return typeof code === 'string' && listedCodes.has(code);
}

// A tag that names its region is read as it stands: filling in the likely
// subtags loads locale data the page's first frame has no other use for.
function regionOf(tag: string): string | null {
  try {
    const locale = new Intl.Locale(tag);
    return locale.region ?? locale.maximize().region ?? null;
  } catch {
    return /[-_]([A-Za-z]{2})\b/.exec(tag)?.[1] ?? null;
  }
}

/** The currency of the first locale whose region has a listed currency; GBP when none has. */
export function currencyForLocales(candidates: Iterable<string>): string {
  for (const tag of candidates) {
    const region = regionOf(tag)?.toUpperCase();
    if (region === undefined) continue;
    const code = Object.hasOwn(regionCurrencies, region) ? regionCurrencies[region] : undefined;
    if (code !== undefined) return code;
  }
  return fallbackCurrency;
}

function deviceLanguage(): string | undefined {
  try {
    const language = globalThis.navigator?.language;
    return typeof language === 'string' && language !== '' ? language : undefined;
  } catch {
    return undefined;
  }
}

function resolvedLocale(): string | undefined {
  try {
    return new Intl.NumberFormat().resolvedOptions().locale || undefined;
  } catch {
    return undefined;
  }
}

/** The device's language, then the locale Intl resolves, each asked only if the one before named no listed currency. */
function* localeCandidates(): Generator<string> {
  const language = deviceLanguage();
  if (language) yield language;
  const resolved = resolvedLocale();
  if (resolved) yield resolved;
}

export function deviceCurrency(): string {
  return currencyForLocales(localeCandidates());
}

export interface CurrencySettings {
  /** Every amount below the per-ounce headline. */
  app: string;
  /** The per-ounce headline of the metal cards. */
  ounce: string;
}

export const currencySettingsKey = 'merovale-currency-v1';

const defaultOunceCurrency = 'USD';

export function defaultCurrencySettings(): CurrencySettings {
  return { app: deviceCurrency(), ounce: defaultOunceCurrency };
}

export function loadCurrencySettings(): CurrencySettings {
  const stored = readStoredJson(currencySettingsKey);
  if (!isRecord(stored)) return defaultCurrencySettings();
  return {
    // The device's currency is looked up only when no listed one is stored.
    app: isCurrencyListed(stored.app) ? stored.app : deviceCurrency(),
    ounce: isCurrencyListed(stored.ounce) ? stored.ounce : defaultOunceCurrency,
  };
}

export function saveCurrencySettings(settings: CurrencySettings): void {
  writeStoredJson(currencySettingsKey, { app: settings.app, ounce: settings.ounce });
}

// Building a formatter is far dearer than using one, and money is formatted on
// every render of every card.
const formatters = new Map<string, Intl.NumberFormat>();

function moneyFormat(code: string): Intl.NumberFormat {
  let format = formatters.get(code);
  if (!format) {
    format = new Intl.NumberFormat(undefined, { style: 'currency', currency: code });
    formatters.set(code, format);
  }
  return format;
}

/** The amount as money text of `code` in the device's locale. */
export function formatMoney(amount: number, code: string): string {
  try {
    return moneyFormat(code).format(amount);
  } catch {
    return `${amount.toFixed(2)} ${code}`;
  }
}

/** The currency sign that the device's locale writes for `code`, or the code itself. */
export function currencySymbol(code: string): string {
  try {
    const sign = moneyFormat(code)
      .formatToParts(0)
      .find((part) => part.type === 'currency')?.value;
    return sign ? sign : code;
  } catch {
    return code;
  }
}

/** Units of `code` per US dollar: 1 for USD, else a usable stored rate, else null. */
export function fxRate(fx: FxRates | null | undefined, code: string): number | null {
  if (code === 'USD') return 1;
  return usableNumber(fx?.rates[code]);
}
