import { useEffect, useLayoutEffect, useRef, useState } from 'react';
import { defaultTrackerSource, trackerSourceOptions, type TrackerSourceSettings } from './tracker-store';

export interface TrackerSourceFormProps {
  provider: TrackerSourceSettings;
  onChange: (settings: TrackerSourceSettings) => void;
  onClose: () => void;
}

/**
 * The template is applied when the field is committed (Enter, leaving it, or
 * the form going away), not at each keystroke, so no request goes to a
 * half-typed host.
 */
export function TrackerSourceForm({ provider, onChange, onClose }: TrackerSourceFormProps) {
  const [draft, setDraft] = useState(provider.customUrl);
  const latest = useRef({ draft, provider, onChange });
  useLayoutEffect(() => {
    latest.current = { draft, provider, onChange };
  });

  useEffect(
    () => () => {
      const { draft: pending, provider: settings, onChange: change } = latest.current;
      if (pending !== settings.customUrl) change({ ...settings, customUrl: pending });
    },
    [],
  );

  function commit() {
    if (draft !== provider.customUrl) onChange({ ...provider, customUrl: draft });
  }

  return (
    <div className="mc-config">
      <label className="mc-config-row">
        Source
        <select
          value={provider.provider}
          onChange={(e) => onChange({ provider: e.target.value === 'custom' ? 'custom' : 'yahoo', customUrl: draft })}
        >
          {trackerSourceOptions.map((o) => (
            <option key={o.id} value={o.id}>
              {o.label}
            </option>
          ))}
        </select>
      </label>
      {provider.provider === 'custom' && (
        <label className="mc-config-row mc-config-row-block">
          URL template
          <input
            type="text"
            value={draft}
            placeholder="https://…/{symbol}?range={range}&interval={interval}"
            spellCheck={false}
            autoComplete="off"
            autoCapitalize="off"
            onChange={(e) => setDraft(e.target.value)}
            onBlur={commit}
            onKeyDown={(e) => {
              if (e.key === 'Enter') commit();
            }}
          />
          <small>
            Placeholders: <code>{'{symbol}'}</code>, <code>{'{range}'}</code>, <code>{'{interval}'}</code>. Response must match Yahoo
            v8/chart shape.
          </small>
        </label>
      )}
      <div className="mc-config-actions">
        <button
          type="button"
          className="mc-btn"
          onClick={() => {
            setDraft(defaultTrackerSource.customUrl);
            onChange({ ...defaultTrackerSource });
          }}
        >
          restore default
        </button>
        <button type="button" className="mc-btn" onClick={onClose}>
          done
        </button>
      </div>
    </div>
  );
}
