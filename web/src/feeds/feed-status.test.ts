import { describe, expect, it } from 'vitest';
import { HttpError } from '../native/net';
import { fxCodesFor, mergeFeedResult, type FeedStatus } from './feed-status';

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
    expect(mergeFeedResult<number>({ status: 'rejected', reason: new Error('AI reply contained no text') }, good).error).toBe(
      'Error: AI reply contained no text',
    );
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
