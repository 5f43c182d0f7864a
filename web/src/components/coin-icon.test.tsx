// @vitest-environment jsdom
import { render } from '@testing-library/react';
import { describe, expect, it } from 'vitest';
import { CoinGradients, CoinIcon } from './coin-icon';

function svgOf(ui: React.ReactElement): SVGSVGElement {
  const { container } = render(ui);
  return container.querySelector('svg') as SVGSVGElement;
}
const attr = (el: Element | null | undefined, name: string) => el?.getAttribute(name);
const num = (el: Element | null | undefined, name: string) => Number(attr(el, name));

describe('CoinIcon', () => {
  it('draws a gold Britannia at radius 11 with milling, rings, disc and glint', () => {
    const svg = svgOf(<CoinIcon kind="britannia" />);
    expect([attr(svg, 'width'), attr(svg, 'height'), attr(svg, 'viewBox')]).toEqual(['14', '14', '0 0 24 24']);
    expect(attr(svg, 'class')).toBe('coin coin-gold');
    expect([attr(svg, 'role'), attr(svg, 'aria-label')]).toEqual(['img', 'Gold Britannia']);
    expect(svg.firstElementChild?.tagName).toBe('title');
    expect(svg.firstElementChild?.textContent).toBe('Gold Britannia');

    const strokes = svg.querySelectorAll('g > line');
    expect(strokes).toHaveLength(32);
    const g = strokes[0].parentElement;
    expect([attr(g, 'stroke'), attr(g, 'stroke-width'), attr(g, 'opacity')]).toEqual(['#7d5c11', '0.5', '0.75']);
    // Stroke 0 lies on the positive x axis, stroke 8 a quarter turn on (y down).
    expect([num(strokes[0], 'x1'), num(strokes[0], 'y1'), num(strokes[0], 'x2')]).toEqual([22.65, 12, 23.55]);
    expect(num(strokes[8], 'x1')).toBeCloseTo(12, 4);
    expect(num(strokes[8], 'y2')).toBeCloseTo(23.55, 4);

    const [face, ring, disc] = svg.querySelectorAll(':scope > circle');
    expect([num(face, 'r'), attr(face, 'fill'), attr(face, 'stroke'), attr(face, 'stroke-width')]).toEqual([
      11,
      'url(#coinGoldFace)',
      '#7d5c11',
      '0.7',
    ]);
    expect([
      num(ring, 'r'),
      attr(ring, 'fill'),
      attr(ring, 'stroke'),
      attr(ring, 'stroke-width'),
      attr(ring, 'stroke-dasharray'),
      attr(ring, 'opacity'),
    ]).toEqual([7.48, 'none', '#f0dc9e', '0.99', '0.99 1.76', '0.85']);
    expect([num(disc, 'r'), attr(disc, 'fill'), attr(disc, 'opacity')]).toEqual([2.86, '#f0dc9e', '0.75']);

    const glint = svg.querySelector('ellipse');
    expect([num(glint, 'cx'), num(glint, 'cy'), num(glint, 'rx'), num(glint, 'ry')]).toEqual([8.48, 7.6, 3.74, 2.2]);
    expect([attr(glint, 'fill'), attr(glint, 'opacity'), attr(glint, 'transform')]).toEqual(['#fff', '0.28', 'rotate(-35 8.48 7.6)']);
  });

  it('draws a sovereign smaller, at radius 7.88, with the given size and title', () => {
    const svg = svgOf(<CoinIcon kind="sovereign" size={13} title="Sovereign" />);
    expect([attr(svg, 'width'), attr(svg, 'aria-label'), svg.querySelector('title')?.textContent]).toEqual([
      '13',
      'Sovereign',
      'Sovereign',
    ]);
    const [face, ring, disc] = svg.querySelectorAll(':scope > circle');
    expect([num(face, 'r'), num(ring, 'r'), num(disc, 'r')]).toEqual([7.88, 5.3584, 2.0488]);
  });

  it('draws a custom coin with the dashed open centre instead of the disc', () => {
    const svg = svgOf(<CoinIcon kind="silverCustom" />);
    expect(attr(svg, 'class')).toBe('coin coin-silver');
    const centre = svg.querySelectorAll(':scope > circle')[2];
    expect([
      num(centre, 'r'),
      attr(centre, 'fill'),
      attr(centre, 'stroke'),
      attr(centre, 'stroke-width'),
      attr(centre, 'stroke-dasharray'),
    ]).toEqual([2.94, 'none', '#eef0f5', '0.9', '1.4 1.2']);
  });

  it('draws a silver bar as an ingot with its top bevel and no coin parts', () => {
    const svg = svgOf(<CoinIcon kind="silverBar" />);
    expect(attr(svg, 'class')).toBe('coin coin-silver');
    expect(svg.querySelectorAll('circle, line, ellipse')).toHaveLength(0);
    const [body, bevel] = svg.querySelectorAll('path');
    expect([attr(body, 'd'), attr(body, 'fill'), attr(body, 'stroke'), attr(body, 'stroke-width')]).toEqual([
      'M4 8 L20 8 L22 18 L2 18 Z',
      'url(#coinSilverFace)',
      '#6d7381',
      '0.9',
    ]);
    expect([attr(bevel, 'd'), attr(bevel, 'fill'), attr(bevel, 'opacity'), attr(bevel, 'stroke')]).toEqual([
      'M4 8 L20 8 L19.4 10.4 L4.6 10.4 Z',
      '#eef0f5',
      '0.55',
      'none',
    ]);
  });
});

describe('CoinGradients', () => {
  it('holds the four gradients in a hidden zero-size svg', () => {
    const svg = svgOf(<CoinGradients />);
    expect([attr(svg, 'class'), attr(svg, 'width'), attr(svg, 'height'), attr(svg, 'aria-hidden')]).toEqual([
      'coin-defs',
      '0',
      '0',
      'true',
    ]);
    const gold = svg.querySelector('radialGradient#coinGoldFace');
    expect([attr(gold, 'cx'), attr(gold, 'cy'), attr(gold, 'r')]).toEqual(['35%', '30%', '75%']);
    const stops = (id: string) => [...svg.querySelectorAll(`#${id} stop`)].map((s) => `${attr(s, 'offset')} ${attr(s, 'stop-color')}`);
    expect(stops('coinSilverFace')).toEqual(['0% #f2f4f8', '55% #c3c8d2', '100% #7e8492']);
    const edge = svg.querySelector('linearGradient#coinGoldEdge');
    expect([attr(edge, 'x1'), attr(edge, 'y1'), attr(edge, 'x2'), attr(edge, 'y2')]).toEqual(['0', '0', '1', '0']);
    expect(stops('coinSilverEdge')).toEqual(['0% #787e8c', '35% #e8ebf1', '70% #b9bec9', '100% #6d7381']);
  });
});
