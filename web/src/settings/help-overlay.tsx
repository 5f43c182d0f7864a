// The built-in manual, drawn over the whole window on the document body.
import { useRef } from 'react';
import { createPortal } from 'react-dom';
import { useDialogFocus } from '../shared/dialog-focus';
import { HelpSections } from './help-sections';

export interface HelpOverlayProps {
  onClose: () => void;
}

export function HelpOverlay({ onClose }: HelpOverlayProps) {
  const dialog = useRef<HTMLDivElement>(null);
  useDialogFocus(dialog, { onClose, modal: true });

  return createPortal(
    <div
      className="help-backdrop"
      // Only a press that starts on the backdrop itself closes: text selected
      // inside the window may end outside it.
      onMouseDown={(e) => {
        if (e.target === e.currentTarget) onClose();
      }}
    >
      <div ref={dialog} className="help-window" role="dialog" aria-modal="true" aria-label="Orvanta UK Help" tabIndex={-1}>
        <div className="help-head">
          <span className="card-label">ORVANTA UK HELP</span>
          <button type="button" className="refresh" title="Close" aria-label="Close" onClick={onClose}>
            ✕
          </button>
        </div>
        <div className="help-scroll">
          <HelpSections />
        </div>
      </div>
    </div>,
    document.body,
  );
}
