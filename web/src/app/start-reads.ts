// The reads the first render waits for, asked as soon as the page script
// starts: main.tsx imports this module straight after the start mark, before
// React and the dashboard's modules run. Both reads are answered by other
// processes (the API keys by the host over the bridge, the newest spot samples
// by WebKit's storage), so they are on their way while the rest of the bundle
// is evaluated.
//
// Of the spot-price record only the newest samples are read, which are all a
// first frame draws; the rest follows after it. Neither read rejects, and a
// credential store that never answers must not keep the page from starting.
import { aiCredentialNames } from '../domain/ai-settings';
import { feedCredentialNames } from '../domain/feed-settings';
import { preloadRecentSpotSamples } from '../domain/spot-archive';
import { loadCredentials } from '../native/credentials';

const keysRead = Promise.race([
  loadCredentials([...feedCredentialNames, ...aiCredentialNames]),
  new Promise<void>((resolve) => setTimeout(resolve, 5_000)),
]);

export const startReads: Promise<void> = Promise.all([keysRead, preloadRecentSpotSamples()]).then(() => undefined);
