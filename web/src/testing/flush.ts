// Lets what is already queued run before a test looks: promise callbacks, and
// timers due now (a store's write-behind, a fetch answered by a fake).
import { act } from 'react';

export const flush = (): Promise<void> => new Promise((resolve) => setTimeout(resolve, 0));

/** `flush` inside React's act, so the state updates it lets through are drawn before the test looks. */
export const flushDrawn = (): Promise<void> => act(flush);
