import { useRef } from 'react';
import { useDialogFocus } from '../shared/dialog-focus';
import { type DisplaySettings, isPanelShown, movePanel, panelTitles, shownPanelCount, togglePanel } from './display-settings';

interface PanelManagerProps {
  display: DisplaySettings;
  onChange: (next: DisplaySettings) => void;
  onClose: () => void;
}

/** Shows, hides and reorders the dashboard panels ("⇅"). */
export function PanelManager({ display, onChange, onClose }: PanelManagerProps) {
  const panel = useRef<HTMLDivElement>(null);
  useDialogFocus(panel, { onClose });
  const lastShown = shownPanelCount(display) <= 1;
  const last = display.order.length - 1;
  return (
    <div ref={panel} className="panel-manager" role="region" aria-label="Dashboard panels" tabIndex={-1}>
      <div className="pm-title">Dashboard panels</div>
      {display.order.map((id, index) => {
        const shown = isPanelShown(display, id);
        const locked = shown && lastShown;
        const toggleTitle = locked ? 'At least one panel must stay shown' : shown ? 'Hide panel' : 'Show panel';
        return (
          <div key={id} className={shown ? 'pm-row' : 'pm-row pm-hidden'} data-panel={id}>
            <div className="pm-move">
              <button
                type="button"
                className="pm-btn"
                title="Move up"
                aria-label={`Move ${panelTitles[id]} up`}
                disabled={index === 0}
                onClick={() => onChange(movePanel(display, id, -1))}
              >
                ▲
              </button>
              <button
                type="button"
                className="pm-btn"
                title="Move down"
                aria-label={`Move ${panelTitles[id]} down`}
                disabled={index === last}
                onClick={() => onChange(movePanel(display, id, 1))}
              >
                ▼
              </button>
            </div>
            <span className="pm-name">{panelTitles[id]}</span>
            <button
              type="button"
              className={shown ? 'pm-toggle on' : 'pm-toggle'}
              title={toggleTitle}
              disabled={locked}
              onClick={() => onChange(togglePanel(display, id))}
            >
              {shown ? 'Shown' : 'Hidden'}
            </button>
          </div>
        );
      })}
      <p className="settings-note">
        Show, hide and reorder the dashboard panels. A hidden metal&apos;s holdings and dealer rows stay available.
      </p>
    </div>
  );
}
