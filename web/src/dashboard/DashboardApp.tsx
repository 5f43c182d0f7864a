import { Fragment, useCallback, useState } from 'react';
import { CoinGradients } from '../holdings/CoinIcon';
import { isAndroid } from '../native/platform';
import { DashboardHeader } from './DashboardHeader';
import { type DisplaySettings, loadDisplaySettings, saveDisplaySettings, shownPanels } from './display-settings';
import {
  dashboardOverlays,
  dashboardPanels,
  type OverlayRegistry,
  type PanelContext,
  type PanelRegistry,
} from './panel-registry';
import { PanelManager } from './PanelManager';
import { autoFitWindow, type LayoutKeyInputs, layoutKey } from './window-fit';

export interface DashboardAppProps {
  panels?: PanelRegistry;
  overlays?: OverlayRegistry;
}

// Until the refresh cycle is mounted here only the panel layout decides the height.
const layoutInputs: LayoutKeyInputs = {
  goldLtProvider: 'off',
  silverLtProvider: 'off',
  fxViaAi: false,
  refreshed: false,
};

export function DashboardApp({ panels = dashboardPanels, overlays = dashboardOverlays }: DashboardAppProps) {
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

  autoFitWindow(layoutKey(display, layoutInputs));

  const context: PanelContext = { display };

  return (
    <div className="app">
      <CoinGradients />
      <div className="drag-strip" data-drag-region="true" />
      <DashboardHeader
        android={isAndroid()}
        managerOpen={managerOpen}
        settingsOpen={settingsOpen}
        refreshing={false}
        onHelp={() => setHelpOpen(true)}
        onToggleManager={() => setManagerOpen((open) => !open)}
        onToggleSettings={() => setSettingsOpen((open) => !open)}
      />
      {settingsOpen && overlays.settings?.(context, closeSettings)}
      {helpOpen && overlays.help?.(closeHelp)}
      {managerOpen && <PanelManager display={display} onChange={changeDisplay} />}
      {shownPanels(display).map((id) => {
        const render = panels[id];
        // Keyed by id: a moved panel keeps its state, a re-shown one starts afresh.
        return render ? <Fragment key={id}>{render(context)}</Fragment> : null;
      })}
    </div>
  );
}
