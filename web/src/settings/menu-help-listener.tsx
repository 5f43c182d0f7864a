// Opens the manual when the application menu's Help item is chosen. Only the
// application sends that event; in a plain browser nothing is subscribed.
import { useCallback, useEffect, useState } from 'react';
import { subscribeAppEvent } from '../native/events';
import { isInApp } from '../native/platform';
import { HelpOverlay } from './help-overlay-chunk';

export const menuHelpEvent = 'merovale://menu-help';

export function MenuHelpListener() {
  const [open, setOpen] = useState(false);
  const close = useCallback(() => setOpen(false), []);

  useEffect(() => {
    if (!isInApp()) return;
    // The overlay's code comes while the subscription is confirmed, so the
    // first Help opens it at once.
    void HelpOverlay.preload();
    let gone = false;
    let stop: (() => Promise<void>) | null = null;
    const quietly = (unsubscribe: () => Promise<void>) => void unsubscribe().catch(() => undefined);
    subscribeAppEvent(menuHelpEvent, () => setOpen(true)).then(
      (unsubscribe) => {
        // Gone before the native side confirmed: no handler may outlive us.
        if (gone) quietly(unsubscribe);
        else stop = unsubscribe;
      },
      () => undefined,
    );
    return () => {
      gone = true;
      if (stop) quietly(stop);
    };
  }, []);

  return open ? <HelpOverlay onClose={close} /> : null;
}
