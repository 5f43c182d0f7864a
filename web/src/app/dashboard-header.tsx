import { appVersion } from '../shared/app-version';

interface DashboardHeaderProps {
  android: boolean;
  managerOpen: boolean;
  settingsOpen: boolean;
  refreshing: boolean;
  onHelp: () => void;
  onToggleManager: () => void;
  onToggleSettings: () => void;
  onRefresh: () => void;
}

export function DashboardHeader(props: DashboardHeaderProps) {
  return (
    <div className="header" data-drag-region="true">
      <span className="label" data-drag-region="true">
        ⬡ ORVANTA UK <span className="version">app v{appVersion}</span>
      </span>
      <div className="header-buttons">
        {props.android && (
          <button type="button" className="refresh" title="Help" aria-label="Help" onClick={props.onHelp}>
            ?
          </button>
        )}
        <button
          type="button"
          className={props.managerOpen ? 'refresh on' : 'refresh'}
          title="Arrange panels — show, hide and reorder"
          aria-label="Arrange panels — show, hide and reorder"
          aria-expanded={props.managerOpen}
          onClick={props.onToggleManager}
        >
          ⇅
        </button>
        <button
          type="button"
          className={props.settingsOpen ? 'refresh on' : 'refresh'}
          title="Data sources"
          aria-label="Data sources"
          aria-expanded={props.settingsOpen}
          onClick={props.onToggleSettings}
        >
          ⚙
        </button>
        <button
          type="button"
          className="refresh"
          title="Refresh now"
          aria-label="Refresh now"
          disabled={props.refreshing}
          onClick={props.onRefresh}
        >
          ↻
        </button>
      </div>
    </div>
  );
}
