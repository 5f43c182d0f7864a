// @vitest-environment jsdom
import { render } from '@testing-library/react';
import { describe, expect, it } from 'vitest';
import { defaultFeedSettings } from '../domain/feed-settings';
import type { FeedSettings } from '../domain/feed-types';
import type { FeedStatuses } from '../feeds/feed-status';
import { StatusBar } from './status-bar';

const none = { data: null, error: null };
const statuses = (over: Partial<FeedStatuses> = {}): FeedStatuses => ({
  gold: none,
  silver: none,
  fx: none,
  goldLt: none,
  silverLt: none,
  ...over,
});
const withLt = (gold: string, silver: string): FeedSettings => {
  const s = defaultFeedSettings();
  s.goldLt.provider = gold;
  s.silverLt.provider = silver;
  return s;
};

function entries(container: HTMLElement) {
  return Array.from(container.querySelectorAll('.status-bar > *')).map((el) => {
    const dot = el.querySelector('.dot');
    return el.classList.contains('status-item')
      ? `${el.textContent} ${dot?.className} ${el.getAttribute('title')}`
      : `${el.className} ${el.textContent}`;
  });
}

describe('StatusBar', () => {
  it('before the first refresh every dot is green and no time shows', () => {
    const { container } = render(
      <StatusBar statuses={statuses()} feedSettings={defaultFeedSettings()} showGold showSilver lastRefreshAt={null} />,
    );
    expect(entries(container)).toEqual(['Gold dot dot-up OK', 'Silver dot dot-up OK', 'FX dot dot-up OK']);
  });

  it('shows the panels and providers in force, errors as red dots, and the refresh time', () => {
    const s = statuses({
      gold: { data: { usdPerOz: 2000, updatedAt: null }, error: 'HttpError: HTTP 503 from api.gold-api.com' },
      fx: { data: { rates: {}, date: '', viaAi: true }, error: null },
      silverLt: { data: null, error: 'Error: Gold API key not set — open ⚙ Data Sources' },
    });
    const lastRefreshAt = new Date(2024, 2, 5, 9, 5).getTime();
    const { container, rerender } = render(
      <StatusBar statuses={s} feedSettings={withLt('gold-api-history', 'custom')} showGold showSilver lastRefreshAt={lastRefreshAt} />,
    );
    expect(entries(container)).toEqual([
      'Gold dot dot-down HttpError: HTTP 503 from api.gold-api.com',
      'Silver dot dot-up OK',
      'FX·AI dot dot-up OK',
      'Gold LT dot dot-up OK',
      'Silver LT dot dot-down Error: Gold API key not set — open ⚙ Data Sources',
      'updated 09:05',
    ]);

    rerender(
      <StatusBar statuses={s} feedSettings={withLt('gold-api-history', 'off')} showGold={false} showSilver lastRefreshAt={lastRefreshAt} />,
    );
    expect(entries(container)).toEqual(['Silver dot dot-up OK', 'FX·AI dot dot-up OK', 'updated 09:05']);
  });
});
