// @vitest-environment jsdom
import { describe, expect, it } from 'vitest';
import {
  defaultDisplaySettings,
  type DisplaySettings,
  loadDisplaySettings,
  movePanel,
  normalisePanelOrder,
  saveDisplaySettings,
  shownPanelCount,
  togglePanel,
} from './display-settings';
import { panelIds } from '../domain/panels';

const key = 'merovale-display-v1';
const store = (value: unknown) => localStorage.setItem(key, typeof value === 'string' ? value : JSON.stringify(value));

function onlyShown(...ids: string[]): DisplaySettings {
  const settings = defaultDisplaySettings();
  return {
    ...settings,
    showGold: ids.includes('gold'),
    showSilver: ids.includes('silver'),
    showLedgers: ids.includes('ledgers'),
    showDealers: ids.includes('dealers'),
    showMissionCreep: ids.includes('missionCreep'),
    showGlobalMarkets: ids.includes('globalMarkets'),
  };
}

describe('normalisePanelOrder', () => {
  it.each([
    ['not a list', 'gold,silver', [...panelIds]],
    ['an object', { 0: 'dealers' }, [...panelIds]],
    ['empty list', [], [...panelIds]],
    [
      'duplicates, unknown ids and non-text entries',
      ['dealers', 'gold', 'dealers', 'nope', 7, null, 'Gold'],
      ['dealers', 'gold', 'silver', 'ledgers', 'missionCreep', 'globalMarkets'],
    ],
    [
      'a full reordering',
      ['globalMarkets', 'missionCreep', 'dealers', 'ledgers', 'silver', 'gold'],
      ['globalMarkets', 'missionCreep', 'dealers', 'ledgers', 'silver', 'gold'],
    ],
  ])('%s', (_, stored, expected) => {
    expect(normalisePanelOrder(stored)).toEqual(expected);
  });
});

describe('loadDisplaySettings', () => {
  it('repairs a stored order with a duplicate and an unknown id, keeping the flags', () => {
    store({ order: ['dealers', 'gold', 'dealers', 'notAPanel'], showDealers: false });
    expect(loadDisplaySettings()).toEqual({
      ...defaultDisplaySettings(),
      showDealers: false,
      order: ['dealers', 'gold', 'silver', 'ledgers', 'missionCreep', 'globalMarkets'],
    });
  });

  it('counts only an exact false as hidden', () => {
    store({ showGold: 'false', showSilver: 0, showLedgers: null, showDealers: false });
    const loaded = loadDisplaySettings();
    expect([loaded.showGold, loaded.showSilver, loaded.showLedgers, loaded.showDealers]).toEqual([true, true, true, false]);
  });

  it('shows every panel again when all are hidden, in the stored order', () => {
    const order = ['silver', 'gold', 'ledgers', 'dealers', 'missionCreep', 'globalMarkets'];
    store({ ...onlyShown(), order });
    expect(loadDisplaySettings()).toEqual({ ...defaultDisplaySettings(), order });
  });

  it.each([
    ['missing', undefined],
    ['bad JSON', '{"order": ['],
    ['a list', '["gold"]'],
    ['a number', '3'],
    ['null', 'null'],
  ])('gives the default for a %s value', (_, raw) => {
    if (raw !== undefined) store(raw);
    expect(loadDisplaySettings()).toEqual(defaultDisplaySettings());
  });

  it('reads back what was saved', () => {
    const settings = movePanel(togglePanel(defaultDisplaySettings(), 'ledgers'), 'dealers', -1);
    saveDisplaySettings(settings);
    expect(loadDisplaySettings()).toEqual(settings);
  });
});

describe('togglePanel', () => {
  it('hides and shows a panel', () => {
    const hidden = togglePanel(defaultDisplaySettings(), 'dealers');
    expect(hidden.showDealers).toBe(false);
    expect(shownPanelCount(hidden)).toBe(5);
    expect(togglePanel(hidden, 'dealers').showDealers).toBe(true);
  });

  it('keeps the last shown panel', () => {
    const settings = onlyShown('silver');
    expect(togglePanel(settings, 'silver')).toBe(settings);
    expect(togglePanel(settings, 'gold').showGold).toBe(true);
  });
});

describe('movePanel', () => {
  it('swaps with the neighbour', () => {
    const moved = movePanel(defaultDisplaySettings(), 'ledgers', -1);
    expect(moved.order).toEqual(['gold', 'ledgers', 'silver', 'dealers', 'missionCreep', 'globalMarkets']);
    expect(movePanel(moved, 'ledgers', 1).order).toEqual([...panelIds]);
  });

  it('changes nothing past either end or for a panel not in the order', () => {
    const settings = defaultDisplaySettings();
    expect(movePanel(settings, 'gold', -1)).toBe(settings);
    expect(movePanel(settings, 'globalMarkets', 1)).toBe(settings);
    const partial = { ...settings, order: settings.order.filter((id) => id !== 'silver') };
    expect(movePanel(partial, 'silver', 1)).toBe(partial);
  });
});
