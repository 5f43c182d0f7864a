import { describe, expect, it } from 'vitest';
import { longTermNote, shownRangeKey } from './card-notes';

const history = { provider: 'gold-api-history', customUrl: '', aiUrl: '', apiKey: 'k' };
const custom = { provider: 'custom', customUrl: 'https://example.test/chart', aiUrl: '', apiKey: '' };

describe('longTermNote', () => {
  it.each([
    ['HttpError: HTTP 401 from api.gold-api.com', 'history: key rejected — see ⚙'],
    ['HttpError: HTTP 403 from api.gold-api.com', 'history: key rejected — see ⚙'],
    ['HttpError: HTTP 429 from api.gold-api.com', 'history: rate limit — will retry'],
    ['HttpError: HTTP 404 from api.gold-api.com', 'history unavailable'],
    ['HttpError: HTTP 500 from api.gold-api.com', 'history unavailable'],
    ['Error: Gold API history request failed', 'history unavailable'],
    ['Error: Gold API key not set — open ⚙ Data Sources', 'history unavailable'],
  ])('%s gives %s', (error, note) => {
    expect(longTermNote({ data: null, error }, history)).toBe(note);
  });

  it('says nothing while the slot has a series, is off, or has not failed', () => {
    const failed = 'HttpError: HTTP 401 from api.gold-api.com';
    expect(longTermNote({ data: [{ t: 1, price: 1 }], error: failed }, history)).toBeNull();
    expect(longTermNote({ data: null, error: failed }, { ...history, provider: 'off' })).toBeNull();
    expect(longTermNote({ data: null, error: null }, history)).toBeNull();
  });
});

describe('shownRangeKey', () => {
  it('shows a stored 24h as 10Y only while the slot has no OHLC source', () => {
    expect(shownRangeKey('24h', history)).toBe('24h');
    expect(shownRangeKey('24h', custom)).toBe('10y');
    expect(shownRangeKey('24h', { ...history, apiKey: '  ' })).toBe('10y');
    expect(shownRangeKey('5y', custom)).toBe('5y');
  });
});
