// @vitest-environment jsdom
import { describe, expect, it, vi } from 'vitest';
import { fireEvent, render } from '@testing-library/react';
import { RangeButtons } from './range-buttons';
import { LongTermSparkline } from './long-term-sparkline';

const labels = (root: HTMLElement) => [...root.querySelectorAll('.range-btn')].map((b) => b.textContent);
const format = (p: number) => `$${p}`;

describe('RangeButtons', () => {
  it.each([
    ['metal card with an OHLC source', true, false, ['24H', '6M', '1Y', '5Y', '10Y', '20Y', 'All']],
    ['metal card without one, and Mission Creep', false, false, ['6M', '1Y', '5Y', '10Y', '20Y', 'All']],
    ['Global Markets', false, true, ['6M', '1Y', '5Y', '10Y', '20Y', '40Y', '55Y', 'All']],
  ])('%s', (_name, has24h, include40y55y, expected) => {
    const { container } = render(<RangeButtons value="5y" onChange={() => {}} has24h={has24h} include40y55y={include40y55y} />);
    expect(labels(container)).toEqual(expected);
    expect([...container.querySelectorAll('.range-btn.active')].map((b) => b.textContent)).toEqual(['5Y']);
  });

  it('reports the key of the pressed button and nothing else', () => {
    const onChange = vi.fn();
    const { getByText } = render(<RangeButtons value="10y" onChange={onChange} has24h />);
    fireEvent.click(getByText('24H'));
    fireEvent.click(getByText('All'));
    expect(onChange.mock.calls).toEqual([['24h'], ['all']]);
  });
});

describe('LongTermSparkline', () => {
  const year = 365.25 * 86_400_000;
  const now = Date.now();
  const series = [
    { t: now - 30 * year, price: 300 },
    { t: now - 8 * year, price: 1000 },
    { t: now - 2 * year, price: 1500 },
    { t: now - 1000, price: 1650 },
  ];

  it('draws the chosen range with its change and month span', () => {
    const { container } = render(<LongTermSparkline data={series} rangeKey="5y" ohlc={null} format={format} />);
    expect(container.querySelector('.longterm-pct')?.textContent).toBe('+10%');
    expect(container.querySelector('polyline')?.getAttribute('points')?.split(' ')).toHaveLength(2);
    const title = container.querySelector('.longterm-wrap')?.getAttribute('title');
    expect(title).toMatch(/^[A-Z][a-z]{2,3} \d{4} – [A-Z][a-z]{2,3} \d{4}$/);
  });

  it('slices an unknown key like 10Y and draws nothing when under two points remain', () => {
    const unknown = render(<LongTermSparkline data={series} rangeKey="3w" ohlc={null} format={format} />);
    expect(unknown.container.querySelector('polyline')?.getAttribute('points')?.split(' ')).toHaveLength(3);
    const sixMonths = render(<LongTermSparkline data={series} rangeKey="6m" ohlc={null} format={format} />);
    expect(sixMonths.container.innerHTML).toBe('');
    const none = render(<LongTermSparkline data={null} rangeKey="all" ohlc={null} format={format} />);
    expect(none.container.innerHTML).toBe('');
  });

  it('shows the 24-hour view for 24h whatever the series', () => {
    const pending = render(<LongTermSparkline data={series} rangeKey="24h" ohlc={null} format={format} />);
    expect(pending.container.querySelector('.longterm-wrap')?.getAttribute('title')).toBe('Reading the last 24 hours…');
    expect(pending.container.querySelector('.longterm-pending')?.textContent).toBe('24h…');

    const ohlc = { open: 100, high: 110, low: 90, close: 97, changePct: -3 };
    const shown = render(<LongTermSparkline data={null} rangeKey="24h" ohlc={ohlc} format={format} />);
    const wrap = shown.container.querySelector('.longterm-wrap')!;
    expect(wrap.getAttribute('title')).toBe('Last 24 hours — open $100, high $110, low $90, now $97');
    const pct = shown.container.querySelector('.longterm-pct') as HTMLElement;
    expect(pct.textContent).toBe('\u22123.00%');
    expect(pct.style.color).toBe('var(--down)');
    expect(shown.container.querySelectorAll('.longterm-guide')).toHaveLength(2);
  });
});
