import './start-mark';
import './warm-intl';
import { startReads } from './start-reads';
import { StrictMode } from 'react';
import { createRoot } from 'react-dom/client';
import { applyPanelAlpha, applyTheme, loadPanelAlpha, loadTheme, watchCompositing, watchSystemTheme } from '../settings/appearance';
import { DashboardApp } from './dashboard-app';
import { PanelBoundary } from './panel-boundary';
import { isAndroid } from '../native/platform';
import '../styles/index.css';

// Appearance goes on the root element before the first render so the page
// never shows a frame in the wrong theme or opacity.
if (isAndroid()) document.documentElement.classList.add('android');
// Off Apple systems the font stack's first three families never exist, and
// each is looked up anew for every size and weight the page draws: there the
// generic family they all fall back to is named alone.
if (!/^(Mac|iPhone|iPad)/.test(navigator.platform)) document.documentElement.classList.add('generic-font');
applyPanelAlpha(loadPanelAlpha());
applyTheme(loadTheme());
// Both live as long as the page.
watchSystemTheme(() => applyTheme(loadTheme()));
watchCompositing();

// The dashboard reads the API keys and the newest spot samples synchronously:
// it renders once the reads asked at the script's start are in.
void startReads.then(() => {
  // Marks the end of the start's reads for `make bench`.
  performance.mark('merovale-store-read');
  const root = document.getElementById('root');
  if (root) {
    createRoot(root).render(
      <StrictMode>
        <PanelBoundary title="Orvanta UK">
          <DashboardApp />
        </PanelBoundary>
      </StrictMode>,
    );
  }
});
// Marks the end of the page script's own run for `make bench`.
performance.mark('merovale-script-run');
