import { useEffect, useLayoutEffect, useRef, useState } from 'react';

export interface HelpNoteButtonProps {
  /** Classes of the button besides "help-dot". */
  className: string;
  /** Its tooltip and accessible label. */
  label: string;
  noteClassName: string;
  note: string;
  /** Tooltip of the open note; an empty one hides a tooltip of what lies under it. */
  noteTitle?: string;
  onToggle?: (open: boolean) => void;
}

/**
 * A small round "?" that opens a note. While the note is open, Escape or a
 * mouse press outside both the button and the note closes it; the listeners
 * exist only while it is open.
 */
export function HelpNoteButton({ className, label, noteClassName, note, noteTitle, onToggle }: HelpNoteButtonProps) {
  const [open, setOpen] = useState(false);
  const button = useRef<HTMLButtonElement>(null);
  const noteRef = useRef<HTMLDivElement>(null);
  const toggled = useRef(onToggle);
  useLayoutEffect(() => {
    toggled.current = onToggle;
  });
  const set = (next: boolean) => {
    setOpen(next);
    toggled.current?.(next);
  };

  useEffect(() => {
    if (!open) return;
    const close = () => {
      setOpen(false);
      toggled.current?.(false);
    };
    const onKey = (e: KeyboardEvent) => {
      if (e.key === 'Escape') close();
    };
    const onPress = (e: MouseEvent) => {
      const target = e.target as Node | null;
      if (target && (button.current?.contains(target) || noteRef.current?.contains(target))) return;
      close();
    };
    document.addEventListener('keydown', onKey);
    document.addEventListener('mousedown', onPress);
    return () => {
      document.removeEventListener('keydown', onKey);
      document.removeEventListener('mousedown', onPress);
    };
  }, [open]);

  return (
    <>
      <button
        ref={button}
        type="button"
        className={`help-dot ${className}`}
        title={label}
        aria-label={label}
        aria-expanded={open}
        onClick={() => set(!open)}
      >
        ?
      </button>
      {open && (
        <div ref={noteRef} className={noteClassName} role="note" title={noteTitle}>
          {note}
        </div>
      )}
    </>
  );
}
