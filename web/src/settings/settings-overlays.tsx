// The settings panel and the help overlay as the header opens them.
import { DataSourcesPanel } from './data-sources-panel';
import { HelpOverlay } from './help-overlay';
import type { OverlayRegistry } from '../app/panel-registry';

export const settingsOverlays: Required<OverlayRegistry> = {
  settings: ({ feeds }, onClose) => (
    <DataSourcesPanel
      sources={feeds.feedSettings}
      onChange={feeds.onFeedSettingsChange}
      currency={feeds.currencySettings}
      onCurrencyChange={feeds.onCurrencyChange}
      spotHistory={feeds.spotHistory}
      spotHistoryReading={!feeds.spotHistoryWhole}
      onSpotImport={feeds.onSpotImport}
      onClose={onClose}
    />
  ),
  help: (onClose) => <HelpOverlay onClose={onClose} />,
};
