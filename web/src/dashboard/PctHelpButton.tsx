import { useRef, useState } from 'react';
import { useDismiss } from '../shared/use-dismiss';

const label = 'What this percentage measures';
const note =
  "Change since the app's first reading today, not since you opened it. If it was already running at midnight, that's a reading just after 00:00.";

export function PctHelpButton() {
  const [open, setOpen] = useState(false);
  const button = useRef<HTMLButtonElement>(null);
  const noteRef = useRef<HTMLDivElement>(null);
  useDismiss(open, [button, noteRef], () => setOpen(false));
  return (
    <>
      <button
        ref={button}
        type="button"
        className="help-dot pct-help-btn"
        title={label}
        aria-label={label}
        aria-expanded={open}
        onClick={() => setOpen((o) => !o)}
      >
        ?
      </button>
      {open && (
        // An empty title keeps the row's own tooltip from showing over the note.
        <div ref={noteRef} className="pct-note" role="note" title="">
          {note}
        </div>
      )}
    </>
  );
}
