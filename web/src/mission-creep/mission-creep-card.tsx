import { useState } from 'react';
import { recordNotKeptMessage } from '../shared/storage';
import { AddTrackerForm } from './add-tracker-form';
import { TrackerRow } from './tracker-row';
import { TrackerSourceForm } from './tracker-source-form';
import { useMissionCreep } from './use-mission-creep';

export interface MissionCreepCardProps {
  /** Time of the last completed app refresh (0 before the first); each new value reloads the trackers. */
  refreshTick: number;
}

export function MissionCreepCard({ refreshTick }: MissionCreepCardProps) {
  const mc = useMissionCreep(refreshTick);
  const [addOpen, setAddOpen] = useState(false);
  const [sourceOpen, setSourceOpen] = useState(false);

  return (
    <section className="card card-missioncreep">
      <div className="card-label">MISSION CREEP</div>
      <div className="mc-header-row">
        <button
          type="button"
          className="mc-btn"
          onClick={() => {
            setAddOpen((open) => !open);
            setSourceOpen(false);
          }}
        >
          {addOpen ? 'close' : '＋ add'}
        </button>
        <button
          type="button"
          className="mc-btn mc-cog"
          title="Source settings"
          aria-label="Source settings"
          onClick={() => {
            setSourceOpen((open) => !open);
            setAddOpen(false);
          }}
        >
          ⚙
        </button>
      </div>
      {mc.listNotKept && <p className="mc-error">{recordNotKeptMessage}</p>}
      {addOpen && <AddTrackerForm onAdd={mc.addTracker} onClose={() => setAddOpen(false)} />}
      {sourceOpen && <TrackerSourceForm provider={mc.source} onChange={mc.setTrackerSource} onClose={() => setSourceOpen(false)} />}
      {mc.trackers.length === 0 && !addOpen && (
        <p className="mc-empty">
          Track stocks, ETFs and indices alongside your stack. Add symbols like<code>AAPL</code>, <code>VWRP.L</code>, or <code>^FTSE</code>
          .
        </p>
      )}
      <ul className="mc-list">
        {mc.trackers.map((t) => (
          <TrackerRow
            key={t.id}
            tracker={t}
            data={mc.states[t.id] ?? null}
            onRange={(key) => mc.setTrackerRange(t.id, key)}
            onRemove={() => mc.removeTracker(t.id)}
          />
        ))}
      </ul>
    </section>
  );
}
