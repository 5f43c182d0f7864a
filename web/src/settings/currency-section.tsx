// The two currency choices: the app currency and the per-ounce headline.
import { type CurrencySettings, currencyOptions, defaultCurrencySettings } from '../domain/currencies';

export interface CurrencySelectProps {
  value: string;
  label: string;
  onChange: (code: string) => void;
}

export function CurrencySelect({ value, label, onChange }: CurrencySelectProps) {
  return (
    <select value={value} aria-label={label} onChange={(e) => onChange(e.target.value)}>
      {currencyOptions.map((c) => (
        <option key={c.code} value={c.code}>
          {c.code} — {c.name}
        </option>
      ))}
    </select>
  );
}

export interface CurrencySectionProps {
  currency: CurrencySettings;
  onChange: (next: CurrencySettings) => void;
}

const appLabel = 'App currency (per-gram, holdings, dealers)';
const ounceLabel = 'Price per ounce (headline only)';

export function CurrencySection({ currency, onChange }: CurrencySectionProps) {
  // Worked out at each rendering: the device's locale may have changed.
  const defaults = defaultCurrencySettings();
  const isDefault = currency.app === defaults.app && currency.ounce === defaults.ounce;
  return (
    <>
      <div className="source-row">
        <span className="source-label">{appLabel}</span>
        <CurrencySelect value={currency.app} label={appLabel} onChange={(app) => onChange({ ...currency, app })} />
      </div>
      <div className="source-row">
        <span className="source-label">{ounceLabel}</span>
        <CurrencySelect value={currency.ounce} label={ounceLabel} onChange={(ounce) => onChange({ ...currency, ounce })} />
      </div>
      <p className="settings-note">
        The app currency is what every price below the headline is shown in — per gram, sovereign intrinsic, holdings and dealer prices. The
        per-ounce headline is independent. Converted from USD spot via your FX feed. Defaults to your device&apos;s currency ({defaults.app}
        ).
      </p>
      {!isDefault && (
        <button type="button" className="restore-btn" onClick={() => onChange(defaultCurrencySettings())}>
          Reset to system currency
        </button>
      )}
    </>
  );
}
