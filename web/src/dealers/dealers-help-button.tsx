import { isAndroid } from '../native/platform';
import { HelpNoteButton } from '../shared/help-note-button';

const androidReading =
  "Prices are read from the page's own data, then via your AI if set up in ⚙ — and only accepted when the price is actually shown on the page and its premium is plausible. Pages that build their prices with JavaScript, or sit behind a bot check, can't be read automatically on Android; manual entry (✎) always works.";
const desktopReading =
  "Prices are read from the page's own data; pages that build prices with JavaScript or sit behind a bot check are re-read in a hidden browser view, then via your AI if set up in ⚙ — and only accepted when the price is actually shown on the page and its premium is plausible. Manual entry (✎) always works.";
const rest =
  "Premium is vs the coin's melt value at current spot. Prices auto-refresh every 30 minutes while the app is open, and when you bring the window back to the front; ⚑ sets a per-dealer flash alarm. ★ marks your preferred dealer for that metal — its price (and its alarm) also shows on the metal's card, opposite the intrinsic value.";

export function dealersHelpNote(android: boolean): string {
  return `${android ? androidReading : desktopReading} ${rest}`;
}

export function DealersHelpButton() {
  return (
    <HelpNoteButton
      className="dealers-help-btn"
      label="How dealer prices are read"
      noteClassName="dealers-note"
      note={dealersHelpNote(isAndroid())}
    />
  );
}
