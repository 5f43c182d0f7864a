// Application events from the native side (the Help menu item, for one).

import { callNativeCommand, registerPageCallback, unregisterPageCallback } from './bridge';

export interface AppEvent<T = unknown> {
  event: string;
  id: number;
  payload: T;
}

export type UnsubscribeAppEvent = () => Promise<void>;

// Page-side bookkeeping: the callback behind each native listener.
const listeners = new Map<number, { event: string; callbackId: number }>();

/** Listens for `event` from any source; resolves with the function that stops it. */
export async function subscribeAppEvent<T = unknown>(event: string, handler: (event: AppEvent<T>) => void): Promise<UnsubscribeAppEvent> {
  const callbackId = registerPageCallback((payload) => handler(payload as AppEvent<T>));
  let eventId: number;
  try {
    eventId = await callNativeCommand<number>('event.listen', { event, target: { kind: 'Any' }, handler: callbackId });
  } catch (e) {
    unregisterPageCallback(callbackId);
    throw e;
  }
  listeners.set(eventId, { event, callbackId });
  return () => unsubscribeAppEvent(event, eventId);
}

/** Forgets the listener here first, then asks the native side to stop sending. */
export async function unsubscribeAppEvent(event: string, eventId: number): Promise<void> {
  const entry = listeners.get(eventId);
  if (entry) {
    listeners.delete(eventId);
    unregisterPageCallback(entry.callbackId);
  }
  await callNativeCommand('event.unlisten', { event, eventId });
}
