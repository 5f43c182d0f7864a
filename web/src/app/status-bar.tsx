import type { FeedSettings } from '../domain/feed-types';
import type { FeedStatuses } from '../feeds/feed-status';
import { lazily } from '../shared/lazily';

export function StatusDot({ label, error }: { label: string; error: string | null }) {
  return (
    <span className="status-item" title={error ?? 'OK'}>
      <span className={`dot ${error !== null ? 'dot-down' : 'dot-up'}`} />
      {label}
    </span>
  );
}

const clock = lazily(() => new Intl.DateTimeFormat('en-GB', { hour: '2-digit', minute: '2-digit', hourCycle: 'h23' }));

/** "09:05": the time of day on the 24-hour clock. */
export function formatClock(time: number): string {
  return clock().format(time);
}

export interface StatusBarProps {
  statuses: FeedStatuses;
  feedSettings: FeedSettings;
  showGold: boolean;
  showSilver: boolean;
  /** Epoch ms of the last completed refresh, null before the first. */
  lastRefreshAt: number | null;
}

export function StatusBar({ statuses, feedSettings, showGold, showSilver, lastRefreshAt }: StatusBarProps) {
  return (
    <footer className="status-bar">
      {showGold && <StatusDot label="Gold" error={statuses.gold.error} />}
      {showSilver && <StatusDot label="Silver" error={statuses.silver.error} />}
      <StatusDot label={statuses.fx.data?.viaAi ? 'FX·AI' : 'FX'} error={statuses.fx.error} />
      {showGold && feedSettings.goldLt.provider !== 'off' && <StatusDot label="Gold LT" error={statuses.goldLt.error} />}
      {showSilver && feedSettings.silverLt.provider !== 'off' && <StatusDot label="Silver LT" error={statuses.silverLt.error} />}
      {lastRefreshAt !== null && <span className="updated">{formatClock(lastRefreshAt)}</span>}
    </footer>
  );
}
