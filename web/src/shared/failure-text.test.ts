import { describe, expect, it } from 'vitest';
import { failureMessage, failureText } from './failure-text';

class NamedFailure extends Error {
  constructor(message: string) {
    super(message);
    this.name = 'NamedFailure';
  }
}

describe('how a failure reads', () => {
  it.each([
    ['an error', new Error('disk full'), 'Error: disk full', 'disk full'],
    ['an error of its own name', new NamedFailure('no answer'), 'NamedFailure: no answer', 'no answer'],
    ['an error with no message', new TypeError(''), 'TypeError: ', 'TypeError'],
    [
      'a DOMException',
      new DOMException('The operation was aborted.', 'AbortError'),
      'AbortError: The operation was aborted.',
      'The operation was aborted.',
    ],
    ['a plain string, as the host rejects with', 'Command not found', 'Command not found', 'Command not found'],
    ['nothing', undefined, 'undefined', 'undefined'],
    ['an object', { code: 3 }, '[object Object]', '[object Object]'],
  ])('%s', (_what, failure, text, message) => {
    expect(failureText(failure)).toBe(text);
    expect(failureMessage(failure)).toBe(message);
  });
});
