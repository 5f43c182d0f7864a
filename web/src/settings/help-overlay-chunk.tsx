// The help overlay with its code in a chunk of its own: fetched when first
// needed (or ahead, through `preload`) and drawn from then on at once.
import { type ReactNode, useEffect, useState } from 'react';
import type { HelpOverlayProps } from './help-overlay';

type Overlay = (props: HelpOverlayProps) => ReactNode;

let loaded: Overlay | null = null;
let loading: Promise<Overlay> | null = null;

function load(): Promise<Overlay> {
  // A failed fetch is forgotten, so the next opening tries again.
  loading ??= import('./help-overlay').then(
    (m) => (loaded = m.HelpOverlay),
    (error: unknown) => {
      loading = null;
      throw error;
    },
  );
  return loading;
}

export function HelpOverlay(props: HelpOverlayProps) {
  const [Shown, setShown] = useState<Overlay | null>(() => loaded);
  useEffect(() => {
    if (Shown) return;
    let gone = false;
    void load().then((overlay) => {
      if (!gone) setShown(() => overlay);
    });
    return () => {
      gone = true;
    };
  }, [Shown]);
  return Shown ? <Shown {...props} /> : null;
}

HelpOverlay.preload = load;
