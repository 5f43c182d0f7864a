// Theme and window transparency, applied and stored at every change.
import { useState, useSyncExternalStore } from 'react';
import {
  applyPanelAlpha,
  applyTheme,
  clampPanelAlpha,
  defaultPanelAlpha,
  defaultTheme,
  displayComposites,
  loadPanelAlpha,
  loadTheme,
  maxPanelAlpha,
  minPanelAlpha,
  onCompositingChange,
  savePanelAlpha,
  saveTheme,
  type ThemeChoice,
} from './appearance';

export const themeOptions: readonly { id: ThemeChoice; label: string }[] = [
  { id: 'dark', label: 'Dark' },
  { id: 'light', label: 'Light' },
  { id: 'system', label: 'System' },
];

const sliderStep = 0.05;

export const noCompositorNote =
  'Transparency needs a compositing window manager; this desktop draws windows opaque. The setting is kept for when it composites.';

/** The opacity for a slider position: its complement, on the slider's own grid. */
export function opacityForSlider(value: number): number {
  // Rounded so that 45% is exactly the default 0.55, not 0.5499999….
  return clampPanelAlpha(Number((1 - value).toFixed(2)));
}

export function transparencyPercent(opacity: number): number {
  return Math.round((1 - opacity) * 100);
}

export function AppearanceSection() {
  const [alpha, setAlpha] = useState(loadPanelAlpha);
  const [theme, setTheme] = useState(loadTheme);
  const composited = useSyncExternalStore(onCompositingChange, displayComposites);

  const changeAlpha = (value: number) => {
    setAlpha(value);
    applyPanelAlpha(value);
    savePanelAlpha(value);
  };
  const changeTheme = (choice: ThemeChoice) => {
    setTheme(choice);
    applyTheme(choice);
    saveTheme(choice);
  };

  return (
    <>
      <div className="settings-row">
        <span className="source-label">Appearance</span>
        <div className="theme-seg">
          {themeOptions.map((o) => (
            <button
              key={o.id}
              type="button"
              className={o.id === theme ? 'theme-seg-btn on' : 'theme-seg-btn'}
              aria-pressed={o.id === theme}
              onClick={() => changeTheme(o.id)}
            >
              {o.label}
            </button>
          ))}
        </div>
      </div>
      <p className="settings-note">System follows the desktop&apos;s light or dark style.</p>
      <div className="settings-row">
        <span className="source-label">Window transparency</span>
        <div className="alpha-row">
          <input
            type="range"
            aria-label="Window transparency"
            min={0}
            max={maxPanelAlpha - minPanelAlpha}
            step={sliderStep}
            value={1 - alpha}
            onChange={(e) => changeAlpha(opacityForSlider(Number(e.target.value)))}
          />
          <span className="alpha-value">{transparencyPercent(alpha)}%</span>
        </div>
      </div>
      <p className="settings-note">How much of the desktop shows through. 0% is solid; drag right for more see-through.</p>
      {!composited && <p className="settings-note alpha-note">{noCompositorNote}</p>}
      {(alpha !== defaultPanelAlpha || theme !== defaultTheme) && (
        <button
          type="button"
          className="restore-btn"
          onClick={() => {
            changeAlpha(defaultPanelAlpha);
            changeTheme(defaultTheme);
          }}
        >
          Restore default appearance
        </button>
      )}
    </>
  );
}
