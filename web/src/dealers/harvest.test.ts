import { describe, expect, it, vi } from 'vitest';

const native = vi.hoisted(() => ({
  calls: [] as unknown[][],
  answer: (): Promise<unknown> => Promise.resolve(null),
}));
vi.mock('../native/bridge', () => ({
  callNativeCommand: (...args: unknown[]) => {
    native.calls.push(args);
    return native.answer();
  },
}));

import { fetchPageInBrowserView, normaliseHarvestPayload, stringList } from './harvest';

describe('fetchPageInBrowserView', () => {
  it('calls the command with the url and returns the report', async () => {
    const report = {
      ok: true,
      reason: 'prices-found',
      url: 'https://shop.example/coin',
      title: 'Sovereign',
      text: 'Sovereign £612.40',
      jsonld: ['{"@type":"Product"}'],
      qty1: ['"quantity": 1, "price": {"a": 1}'],
    };
    native.answer = () => Promise.resolve(report);
    await expect(fetchPageInBrowserView('https://shop.example/coin')).resolves.toEqual(report);
    expect(native.calls.at(-1)).toEqual(['webview_fetch_page', { url: 'https://shop.example/coin' }]);
  });

  it('passes the native message on unchanged', async () => {
    native.answer = () => Promise.reject('The browser view got no price out of the page within 45s');
    const failure = await fetchPageInBrowserView('https://shop.example/').then(
      () => 'resolved',
      (e: unknown) => e,
    );
    expect(failure).toBe('The browser view got no price out of the page within 45s');
  });
});

describe('normaliseHarvestPayload', () => {
  const empty = { ok: false, reason: '', url: '', title: '', text: '', jsonld: [], qty1: [] };

  it.each([
    ['null', null],
    ['a number', 5],
    ['a list', ['prices-found']],
    ['a text', 'prices-found'],
  ])('turns %s into an empty report', (_name, reply) => {
    expect(normaliseHarvestPayload(reply)).toEqual(empty);
  });

  it('keeps ok only when it is the boolean true and drops mistyped fields', () => {
    expect(normaliseHarvestPayload({ ok: 'true', reason: 7, title: null, text: 'x', jsonld: ['a', 1, 'b', null], qty1: 'row' })).toEqual({
      ...empty,
      text: 'x',
      jsonld: ['a', 'b'],
    });
  });
});

describe('stringList', () => {
  it('keeps the text items of a list in order', () => {
    expect(stringList(['b', 2, 'a', { x: 1 }])).toEqual(['b', 'a']);
    expect(stringList({ 0: 'a' })).toEqual([]);
  });
});
