// The settings panel and the help overlay as the header opens them. No start
// shows either, so their code is a chunk of its own, fetched once the
// dashboard is drawn.
import { lazy, Suspense } from 'react';
import { HelpOverlay } from './help-overlay-chunk';
import type { OverlayRegistry } from '../domain/panels';
import type { FeedRefresh } from '../feeds/use-feed-refresh';

const loadSettings = () => import('./data-sources-panel');
const DataSourcesPanel = lazy(() => loadSettings().then((m) => ({ default: m.DataSourcesPanel })));

export const settingsOverlays: Required<OverlayRegistry<{ feeds: FeedRefresh }>> = {
  settings: ({ feeds }, onClose) => (
    <Suspense fallback={null}>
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
    </Suspense>
  ),
  help: (onClose) => <HelpOverlay onClose={onClose} />,
  // Only a head start: a fetch that fails here is tried again, and its error
  // shown, when the panel is opened.
  preload: () => {
    loadSettings().catch(() => undefined);
    HelpOverlay.preload().catch(() => undefined);
  },
};
