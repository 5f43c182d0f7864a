export const appVersion = '1.7.3';

export function DashboardApp() {
  return (
    <div className="app">
      <div className="header">
        <span className="label">⬡ ORVANTA UK</span> <span className="version">app v{appVersion}</span>
      </div>
    </div>
  );
}
