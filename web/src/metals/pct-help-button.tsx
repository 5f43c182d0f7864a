import { HelpNoteButton } from '../shared/help-note-button';

const note =
  "Change since the app's first reading today, not since you opened it. If it was already running at midnight, that's a reading just after 00:00.";

export function PctHelpButton() {
  // The empty note title keeps the row's own tooltip from showing over the note.
  return (
    <HelpNoteButton className="pct-help-btn" label="What this percentage measures" noteClassName="pct-note" note={note} noteTitle="" />
  );
}
