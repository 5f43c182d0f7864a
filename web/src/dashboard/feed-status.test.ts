import { describe, expect, it } from 'vitest';
import { HttpError } from '../feeds/net';
import { failureText, fxCodesFor, mergeFeedResult, type FeedStatus } from './feed-status';

describe('failureText', () => {
  it.each([
    [new HttpError(503, 'api.gold-api.com'), 'HttpError: HTTP 503 from api.gold-api.com'],
    [new Error("Add your AI provider's API key in ⚙ Data Sources"), "Error: Add your AI provider's API key in ⚙ Data Sources"],
    [new SyntaxError('Unexpected token <'), 'SyntaxError: Unexpected token <'],
    [new DOMException('The operation was aborted.', 'AbortError'), 'AbortError: The operation was aborted.'],
    ['Request canceled', 'Request canceled'],
    [42, '42'],
    [undefined, 'undefined'],
  ])('%s → %s', (reason, text) => {
    expect(failureText(reason)).toBe(text);
  });
});

describe('mergeFeedResult', () => {
  const good: FeedStatus<number> = { data: 2000, error: null };
  it('a success replaces data and clears the error', () => {
    expect(mergeFeedResult({ status: 'fulfilled', value: 2100 }, { data: 2000, error: 'Error: x' })).toEqual({ data: 2100, error: null });
  });
  it('an off slot fulfils with none, which clears its data', () => {
    expect(mergeFeedResult<number>({ status: 'fulfilled', value: null }, good)).toEqual({ data: null, error: null });
  });
  it('a failure keeps the last good data and records the text form', () => {
    expect(mergeFeedResult<number>({ status: 'rejected', reason: new HttpError(429, 'h:8443') }, good)).toEqual({
      data: 2000,
      error: 'HttpError: HTTP 429 from h:8443',
    });
    expect(mergeFeedResult<number>({ status: 'rejected', reason: 'offline' }, { data: null, error: null })).toEqual({
      data: null,
      error: 'offline',
    });
  });
});

describe('fxCodesFor', () => {
  it('asks for the app, headline and pound codes', () => {
    expect(fxCodesFor({ app: 'EUR', ounce: 'USD' })).toEqual(['EUR', 'USD', 'GBP']);
  });
});
