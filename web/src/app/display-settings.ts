// Which dashboard panels are shown and in what order, as the panel manager
// keeps them. At least one panel always stays shown.
import { panelIds, type PanelId } from '../domain/panels';
import { isRecord, readStoredJson, writeStoredJson } from '../shared/storage';

export const panelTitles: Record<PanelId, string> = {
  gold: 'Gold',
  silver: 'Silver',
  ledgers: 'Holdings',
  dealers: 'Dealers',
  missionCreep: 'Mission Creep',
  globalMarkets: 'Global Markets',
};

export interface DisplaySettings {
  showGold: boolean;
  showSilver: boolean;
  showLedgers: boolean;
  showDealers: boolean;
  showMissionCreep: boolean;
  showGlobalMarkets: boolean;
  order: PanelId[];
}

type ShowFlag = Exclude<keyof DisplaySettings, 'order'>;

export const panelShowFlags: Record<PanelId, ShowFlag> = {
  gold: 'showGold',
  silver: 'showSilver',
  ledgers: 'showLedgers',
  dealers: 'showDealers',
  missionCreep: 'showMissionCreep',
  globalMarkets: 'showGlobalMarkets',
};

export const displaySettingsKey = 'merovale-display-v1';

export function isPanelId(value: unknown): value is PanelId {
  return typeof value === 'string' && (panelIds as readonly string[]).includes(value);
}

export function defaultDisplaySettings(): DisplaySettings {
  return {
    showGold: true,
    showSilver: true,
    showLedgers: true,
    showDealers: true,
    showMissionCreep: true,
    showGlobalMarkets: true,
    order: [...panelIds],
  };
}

export function isPanelShown(settings: DisplaySettings, id: PanelId): boolean {
  return settings[panelShowFlags[id]];
}

export function shownPanelCount(settings: DisplaySettings): number {
  return panelIds.filter((id) => isPanelShown(settings, id)).length;
}

export function normalisePanelOrder(value: unknown): PanelId[] {
  if (!Array.isArray(value)) return [...panelIds];
  const kept: PanelId[] = [];
  for (const entry of value) {
    if (isPanelId(entry) && !kept.includes(entry)) kept.push(entry);
  }
  for (const id of panelIds) {
    if (!kept.includes(id)) kept.push(id);
  }
  return kept;
}

export function loadDisplaySettings(): DisplaySettings {
  const stored = readStoredJson(displaySettingsKey);
  if (!isRecord(stored)) return defaultDisplaySettings();
  const settings = { order: normalisePanelOrder(stored.order) } as DisplaySettings;
  for (const id of panelIds) {
    const flag = panelShowFlags[id];
    settings[flag] = stored[flag] !== false;
  }
  if (shownPanelCount(settings) === 0) {
    for (const id of panelIds) settings[panelShowFlags[id]] = true;
  }
  return settings;
}

export function saveDisplaySettings(settings: DisplaySettings): void {
  writeStoredJson(displaySettingsKey, settings);
}

export function togglePanel(settings: DisplaySettings, id: PanelId): DisplaySettings {
  const shown = isPanelShown(settings, id);
  if (shown && shownPanelCount(settings) <= 1) return settings;
  return { ...settings, [panelShowFlags[id]]: !shown };
}

export function movePanel(settings: DisplaySettings, id: PanelId, step: -1 | 1): DisplaySettings {
  const from = settings.order.indexOf(id);
  const to = from + step;
  if (from < 0 || to < 0 || to >= settings.order.length) return settings;
  const order = [...settings.order];
  [order[from], order[to]] = [order[to], order[from]];
  return { ...settings, order };
}

/** The ids of the shown panels, in display order. */
export function shownPanels(settings: DisplaySettings): PanelId[] {
  return settings.order.filter((id) => isPanelShown(settings, id));
}
