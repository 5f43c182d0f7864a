import { useCallback, useState } from 'react';
import { CoinGradients } from '../holdings/coin-icon';
import { isAndroid } from '../native/platform';
import { MenuHelpListener } from '../settings/menu-help-listener';
import { DashboardHeader } from './dashboard-header';
import { type DisplaySettings, loadDisplaySettings, panelTitles, saveDisplaySettings, shownPanels } from './display-settings';
import { PanelBoundary } from './panel-boundary';
import { dashboardOverlays, dashboardPanels, type OverlayRegistry, type PanelContext, type PanelRegistry } from './panel-registry';
import { PanelManager } from './panel-manager';
import { StatusBar } from './status-bar';
import { type FeedCalls, defaultFeedCalls, useFeedRefresh } from '../feeds/use-feed-refresh';
import { useMetalCards } from '../metals/use-metal-cards';
import { useWindowFit, layoutKey } from './use-window-fit';

export interface DashboardAppProps {
  panels?: PanelRegistry;
  overlays?: OverlayRegistry;
  /** The feed requests of the refresh cycle; tests hand in their own. */
  feedCalls?: FeedCalls;
}

export function DashboardApp({ panels = dashboardPanels, overlays = dashboardOverlays, feedCalls = defaultFeedCalls }: DashboardAppProps) {
  const feeds = useFeedRefresh(feedCalls);
  const { statuses } = feeds;
  const cards = useMetalCards(
    { gold: statuses.gold.data, silver: statuses.silver.data, fx: statuses.fx.data },
    feeds.currencySettings,
    feeds.feedSettings,
    feeds.lastRefreshAt,
  );
  const [display, setDisplay] = useState(loadDisplaySettings);
  const [settingsOpen, setSettingsOpen] = useState(false);
  const [helpOpen, setHelpOpen] = useState(false);
  const [managerOpen, setManagerOpen] = useState(false);

  const changeDisplay = useCallback((next: DisplaySettings) => {
    setDisplay(next);
    saveDisplaySettings(next);
  }, []);
  const closeSettings = useCallback(() => setSettingsOpen(false), []);
  const closeHelp = useCallback(() => setHelpOpen(false), []);

  useWindowFit(
    layoutKey(display, {
      goldLtProvider: feeds.feedSettings.goldLt.provider,
      silverLtProvider: feeds.feedSettings.silverLt.provider,
      fxViaAi: feeds.statuses.fx.data?.viaAi === true,
      refreshed: feeds.lastRefreshAt !== null,
    }),
  );

  const context: PanelContext = { display, feeds, cards };

  return (
    <div className="app">
      <CoinGradients />
      <div className="drag-strip" data-drag-region="true" />
      <DashboardHeader
        android={isAndroid()}
        managerOpen={managerOpen}
        settingsOpen={settingsOpen}
        refreshing={feeds.refreshing}
        onRefresh={() => void feeds.refreshFeeds()}
        onHelp={() => setHelpOpen(true)}
        onToggleManager={() => setManagerOpen((open) => !open)}
        onToggleSettings={() => setSettingsOpen((open) => !open)}
      />
      {settingsOpen && <PanelBoundary title="Settings">{overlays.settings?.(context, closeSettings)}</PanelBoundary>}
      <MenuHelpListener />
      {helpOpen && <PanelBoundary title="Help">{overlays.help?.(closeHelp)}</PanelBoundary>}
      {managerOpen && <PanelManager display={display} onChange={changeDisplay} />}
      {shownPanels(display).map((id) => {
        const render = panels[id];
        // Keyed by id: a moved panel keeps its state, a re-shown one starts afresh.
        return render ? (
          <PanelBoundary key={id} title={panelTitles[id]}>
            {render(context)}
          </PanelBoundary>
        ) : null;
      })}
      <StatusBar
        statuses={feeds.statuses}
        feedSettings={feeds.feedSettings}
        showGold={display.showGold}
        showSilver={display.showSilver}
        lastRefreshAt={feeds.lastRefreshAt}
      />
    </div>
  );
}
