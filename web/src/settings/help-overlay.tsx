// The built-in manual, drawn over the whole window on the document body.
import { useEffect } from 'react';
import { createPortal } from 'react-dom';
import { HelpSections } from './help-sections';

export interface HelpOverlayProps {
  onClose: () => void;
}

export function HelpOverlay({ onClose }: HelpOverlayProps) {
  useEffect(() => {
    const onKey = (event: KeyboardEvent) => {
      if (event.key === 'Escape') onClose();
    };
    window.addEventListener('keydown', onKey);
    return () => window.removeEventListener('keydown', onKey);
  }, [onClose]);

  return createPortal(
    <div
      className="help-backdrop"
      // Only a press that starts on the backdrop itself closes: text selected
      // inside the window may end outside it.
      onMouseDown={(e) => {
        if (e.target === e.currentTarget) onClose();
      }}
    >
      <div className="help-window" role="dialog" aria-modal="true" aria-label="Orvanta UK Help">
        <div className="help-head">
          <span className="card-label">ORVANTA UK HELP</span>
          <button type="button" className="refresh" title="Close" onClick={onClose}>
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
