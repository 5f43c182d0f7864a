// @vitest-environment jsdom
import { describe, expect, it } from 'vitest';
import { fireEvent, render, screen } from '@testing-library/react';
import { IntradayChart } from './intraday-chart';

const min = 60_000;
const t0 = new Date(2025, 2, 3, 9, 0).getTime();
const format = (usd: number) => `$${usd.toFixed(2)}`;

describe('IntradayChart', () => {
  it('asks for patience with fewer than two samples', () => {
    const { container } = render(<IntradayChart samples={[{ time: t0, price: 1 }]} format={format} />);
    expect(container.querySelector('.chart-building')?.textContent).toBe('Chart builds up over time — updates every 5 min');
    expect(container.querySelector('svg')).toBeNull();
    expect(screen.getByRole('button', { name: 'How this chart is built' })).toBeTruthy();
  });

  it('labels high, low, dates and span, and bridges a gap', () => {
    const samples = [
      { time: t0, price: 2000 },
      { time: t0 + 5 * min, price: 2010 },
      { time: t0 + 3 * 3_600_000, price: 1990 },
      { time: t0 + 3 * 3_600_000 + 10 * min, price: 1995 },
    ];
    const { container } = render(<IntradayChart samples={samples} format={format} />);
    const text = (sel: string) => container.querySelector(sel)?.textContent;
    expect(text('.chart-hi')).toBe('H $2010.00');
    expect(text('.chart-lo')).toBe('L $1990.00');
    expect(text('.chart-date')).toBe('3 Mar 2025');
    expect(text('.chart-span')).toBe('3h 10m · gaps');
    expect(container.querySelectorAll('.chart-bridge')).toHaveLength(1);
    expect(container.querySelector('.chart-bridge')?.getAttribute('stroke-dasharray')).toBe('2 3');
    const candles = container.querySelectorAll('g.candle');
    expect(candles).toHaveLength(4);
    // A candle whose close equals its open is drawn in the rising colour, one unit tall.
    expect((candles[0] as SVGGElement).style.fill).toBe('var(--candle-up)');
    expect(candles[0].querySelector('rect')?.getAttribute('height')).toBe('1');
  });

  it('opens the note, and closes it with Escape or a press outside', () => {
    const { container } = render(
      <IntradayChart
        samples={[
          { time: t0, price: 1 },
          { time: t0 + min, price: 2 },
        ]}
        format={format}
      />,
    );
    const button = screen.getByRole('button', { name: 'How this chart is built' });
    fireEvent.click(button);
    expect(button.getAttribute('aria-expanded')).toBe('true');
    const note = screen.getByRole('note');
    expect(note.textContent).toMatch(/^This is the app's own record/);
    fireEvent.mouseDown(note);
    expect(screen.queryByRole('note')).not.toBeNull();
    fireEvent.keyDown(document, { key: 'Escape' });
    expect(screen.queryByRole('note')).toBeNull();
    fireEvent.click(button);
    fireEvent.mouseDown(container.querySelector('.chart-svg')!);
    expect(screen.queryByRole('note')).toBeNull();
  });
});
