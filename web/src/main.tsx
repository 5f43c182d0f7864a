import { StrictMode } from 'react';
import { createRoot } from 'react-dom/client';
import { applyPanelAlpha, applyTheme, loadPanelAlpha, loadTheme, watchSystemTheme } from './dashboard/appearance';
import { DashboardApp } from './dashboard/DashboardApp';
import { isAndroid } from './native/platform';
import './styles/app.css';

// Appearance goes on the root element before the first render so the page
// never shows a frame in the wrong theme or opacity.
if (isAndroid()) document.documentElement.classList.add('android');
applyPanelAlpha(loadPanelAlpha());
applyTheme(loadTheme());
// Lives as long as the page.
watchSystemTheme(() => applyTheme(loadTheme()));

const root = document.getElementById('root');
if (root) {
  createRoot(root).render(
    <StrictMode>
      <DashboardApp />
    </StrictMode>,
  );
}
