// The settings panel: the five feeds, the two currencies, the spot-price
// record, the AI service, the appearance and the ABOUT block. It stores
// nothing of its own for the feeds, currencies and record: those go back to
// the shell, which stores them and refreshes.
import { useRef } from 'react';
import { createPortal } from 'react-dom';
import type { CurrencySettings } from '../domain/currencies';
import {
  defaultFeedSettings,
  fxProviderOptions,
  longTermProviderOptions,
  type ProviderOption,
  spotProviderOptions,
} from '../domain/feed-settings';
import type { FeedSettings, FeedSlot } from '../domain/feed-types';
import { useDialogFocus } from '../shared/dialog-focus';
import { AboutSection } from './about-section';
import { AiSettingsSection } from './ai-settings-section';
import { AppearanceSection } from './appearance-section';
import { CurrencySection } from './currency-section';
import { FeedRow } from './feed-row';
import { PriceHistorySection } from './price-history-section';
import type { SpotRecord } from './spot-record';

export interface DataSourcesPanelProps {
  sources: FeedSettings;
  onChange: (next: FeedSettings) => void;
  currency: CurrencySettings;
  onCurrencyChange: (next: CurrencySettings) => void;
  spotHistory: SpotRecord;
  /** While only the newest samples are read: an export or a merge now would miss the rest. */
  spotHistoryReading?: boolean;
  onSpotImport: (rows: SpotRecord) => void;
  onClose: () => void;
}

const feedRows: readonly { slot: FeedSlot; label: string; options: readonly ProviderOption[] }[] = [
  { slot: 'gold', label: 'Gold spot (USD)', options: spotProviderOptions },
  { slot: 'silver', label: 'Silver spot (USD)', options: spotProviderOptions },
  { slot: 'fx', label: 'USD → currency rate', options: fxProviderOptions },
  { slot: 'goldLt', label: 'Gold long-term history', options: longTermProviderOptions },
  { slot: 'silverLt', label: 'Silver long-term history', options: longTermProviderOptions },
];

/** The default feeds, keeping the two history keys the user pasted. */
export function restoredFeedSettings(current: FeedSettings): FeedSettings {
  const next = defaultFeedSettings();
  next.goldLt.apiKey = current.goldLt.apiKey;
  next.silverLt.apiKey = current.silverLt.apiKey;
  return next;
}

export function DataSourcesPanel(props: DataSourcesPanelProps) {
  const { sources, onChange } = props;
  const panel = useRef<HTMLDivElement>(null);
  useDialogFocus(panel, { onClose: props.onClose });
  // On the body rather than inside the dashboard, so the panel never adds to
  // the height the window is fitted to; the stylesheet keeps it inside the
  // window and lets it scroll there.
  return createPortal(
    <div ref={panel} className="settings" role="region" aria-label="Data sources" tabIndex={-1}>
      <div className="settings-head">
        <span className="card-label">DATA SOURCES</span>
        <button type="button" className="refresh" title="Close" aria-label="Close" onClick={props.onClose}>
          ✕
        </button>
      </div>
      {feedRows.map((row) => (
        <FeedRow
          key={row.slot}
          label={row.label}
          options={row.options}
          choice={sources[row.slot]}
          onChange={(choice) => onChange({ ...sources, [row.slot]: choice })}
        />
      ))}
      <p className="settings-note">
        Feeds refresh straight after a change. A custom URL may return Gold API, Swissquote, Frankfurter or Yahoo-chart JSON. Long-term
        history stays off until you opt in: pick <em>Gold API</em> and paste a free API key (the same site the app uses for spot — sign up
        for the free tier), or supply a custom chart-JSON URL (monthly, range=max works best). Either is fetched at most once a day. The
        optional <em>AI fallback page URL</em> is read by your AI (set up below) only if the feed above it fails — insurance against a feed
        changing or disappearing. Long-term history via AI is best-effort: a whole series is far less reliable than a single price.
      </p>
      <button type="button" className="restore-btn" onClick={() => onChange(restoredFeedSettings(sources))}>
        Restore feed defaults
      </button>
      <hr className="settings-divider" />
      <CurrencySection currency={props.currency} onChange={props.onCurrencyChange} />
      <hr className="settings-divider" />
      <PriceHistorySection history={props.spotHistory} reading={props.spotHistoryReading === true} onImport={props.onSpotImport} />
      <hr className="settings-divider" />
      <AiSettingsSection />
      <hr className="settings-divider" />
      <AppearanceSection />
      <hr className="settings-divider" />
      <AboutSection />
    </div>,
    document.body,
  );
}
