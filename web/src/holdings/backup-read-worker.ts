// Reads a held backup text off the page's thread: a text of megabytes, or one
// nested a million levels deep, takes JSON.parse seconds.
import { readBackup } from './backup';

self.addEventListener('message', (event: MessageEvent<string>) => {
  (self as unknown as { postMessage(message: unknown): void }).postMessage(readBackup(event.data));
});
