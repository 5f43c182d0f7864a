// The settings panel and the help overlay as the header opens them.
import { HelpOverlay } from '../settings/help-overlay';
import type { OverlayRegistry } from '../app/panel-registry';

export const settingsOverlays: OverlayRegistry = {
  help: (onClose) => <HelpOverlay onClose={onClose} />,
};
