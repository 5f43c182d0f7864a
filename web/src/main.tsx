import { StrictMode } from 'react';
import { createRoot } from 'react-dom/client';
import { DashboardApp } from './dashboard/DashboardApp';
import './styles/app.css';

const root = document.getElementById('root');
if (root) {
  createRoot(root).render(
    <StrictMode>
      <DashboardApp />
    </StrictMode>,
  );
}
