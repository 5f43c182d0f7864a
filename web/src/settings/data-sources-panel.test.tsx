// @vitest-environment jsdom
import { act, render, screen, within } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { useState } from 'react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { aiCredentialNames, aiKeyEntry, aiSettingsKey } from '../domain/ai-settings';
import { type CurrencySettings, defaultCurrencySettings } from '../domain/currencies';
import { defaultFeedSettings, feedCredentialNames } from '../domain/feed-settings';
import type { FeedSettings } from '../domain/feed-types';
import type { SpotSample } from '../domain/spot-samples';
import { getCredential, setCredential } from '../native/credentials';
import { watchCompositing } from './appearance';
import { noCompositorNote } from './appearance-section';
import { DataSourcesPanel } from './data-sources-panel';
import type { SpotRecord } from './spot-record';

interface Harness {
  sources?: FeedSettings;
  currency?: CurrencySettings;
  history?: SpotRecord;
  reading?: boolean;
}

/** The panel under a stand-in for the shell, which stores what the panel hands it. */
function renderPanel(start: Harness = {}) {
  const onChange = vi.fn<(next: FeedSettings) => void>();
  const onCurrencyChange = vi.fn<(next: CurrencySettings) => void>();
  const onSpotImport = vi.fn<(rows: SpotRecord) => void>();
  const onClose = vi.fn();
  function Shell() {
    const [sources, setSources] = useState(start.sources ?? defaultFeedSettings());
    const [currency, setCurrency] = useState(start.currency ?? defaultCurrencySettings());
    const [open, setOpen] = useState(true);
    return (
      <>
        <button type="button" onClick={() => setOpen((o) => !o)}>
          toggle
        </button>
        {open && (
          <DataSourcesPanel
            sources={sources}
            onChange={(next) => {
              onChange(next);
              setSources(next);
            }}
            currency={currency}
            onCurrencyChange={(next) => {
              onCurrencyChange(next);
              setCurrency(next);
            }}
            spotHistory={start.history ?? { gold: [], silver: [] }}
            spotHistoryReading={start.reading}
            onSpotImport={onSpotImport}
            onClose={onClose}
          />
        )}
      </>
    );
  }
  render(<Shell />);
  return { user: userEvent.setup(), onChange, onCurrencyChange, onSpotImport, onClose };
}

const row = (title: string) => screen.getByText(title, { selector: '.source-label' }).closest<HTMLElement>('.source-row')!;
const field = (title: string, placeholder: string) => within(row(title)).queryByPlaceholderText<HTMLInputElement>(placeholder);
const button = (name: string) => screen.queryByRole('button', { name });

beforeEach(() => {
  // A key one test stores must not be read by the next (no bridge yet: memory only).
  for (const name of [...aiCredentialNames, ...feedCredentialNames]) void setCredential(name, '');
});

afterEach(() => {
  delete window.merovaleBridge;
  vi.restoreAllMocks();
});

describe('feed rows', () => {
  it('shows the five rows with their providers and the fields each provider needs', async () => {
    const { user, onChange } = renderPanel();
    expect(
      Array.from(document.querySelectorAll('.settings > .source-row .source-label'))
        .map((l) => l.textContent)
        .slice(0, 5),
    ).toEqual(['Gold spot (USD)', 'Silver spot (USD)', 'USD → currency rate', 'Gold long-term history', 'Silver long-term history']);
    const options = (title: string) =>
      within(row(title))
        .getAllByRole('option')
        .map((o) => o.textContent);
    expect(options('Silver spot (USD)')).toEqual(['Gold API — keyless (default)', 'Swissquote — keyless bid/ask mid', 'Custom URL…']);
    expect(options('USD → currency rate')).toEqual(['Frankfurter — ECB daily (default)', 'Custom URL…']);
    expect(options('Gold long-term history')).toEqual(['Off (default)', 'Gold API — history (free key)', 'Custom URL…']);
    expect(document.querySelectorAll('.ai-fallback-url')).toHaveLength(5);
    expect(field('Gold spot (USD)', 'https://… (JSON endpoint)')).toBeNull();

    await user.selectOptions(within(row('Gold spot (USD)')).getByRole('combobox'), 'custom');
    expect(onChange).toHaveBeenCalledTimes(1);
    expect(onChange.mock.calls[0][0].gold).toEqual({ provider: 'custom', customUrl: '', aiUrl: '', apiKey: '' });
    expect(field('Gold spot (USD)', 'https://… (JSON endpoint)')!.type).toBe('url');

    await user.selectOptions(within(row('Silver long-term history')).getByRole('combobox'), 'gold-api-history');
    const key = field('Silver long-term history', 'Gold API key (free — from your account)')!;
    expect([key.type, key.getAttribute('autocomplete'), key.getAttribute('spellcheck')]).toEqual(['password', 'off', 'false']);
  });

  it('stores a custom URL trimmed, once, on Enter', async () => {
    const sources = defaultFeedSettings();
    sources.fx.provider = 'custom';
    const { user, onChange } = renderPanel({ sources });
    const url = field('USD → currency rate', 'https://… (JSON endpoint)')!;
    await user.click(url);
    await user.keyboard('  https://rates.example/usd.json  {Enter}');
    await user.click(url);
    await user.click(document.body);
    expect(onChange).toHaveBeenCalledTimes(1);
    expect(onChange.mock.calls[0][0].fx.customUrl).toBe('https://rates.example/usd.json');
    // Any address: the HTTP client's scope is the check, not the panel.
    await user.clear(url);
    await user.type(url, 'http://192.168.4.4/feed');
    await user.click(document.body);
    expect(onChange.mock.calls[1][0].fx.customUrl).toBe('http://192.168.4.4/feed');
  });

  it('"Restore feed defaults" keeps both history keys and clears every other field at once', async () => {
    const sources = defaultFeedSettings();
    sources.gold = { provider: 'swissquote', customUrl: 'https://old.example', aiUrl: 'https://page.example/gold', apiKey: '' };
    sources.goldLt = { provider: 'gold-api-history', customUrl: '', aiUrl: '', apiKey: 'gk-gold' };
    sources.silverLt = { provider: 'off', customUrl: '', aiUrl: '', apiKey: 'gk-silver' };
    const { user, onChange } = renderPanel({ sources });
    expect(field('Gold spot (USD)', 'AI fallback page URL (optional)')!.value).toBe('https://page.example/gold');
    await user.click(button('Restore feed defaults')!);
    const expected = defaultFeedSettings();
    expected.goldLt.apiKey = 'gk-gold';
    expected.silverLt.apiKey = 'gk-silver';
    expect(onChange.mock.calls).toEqual([[expected]]);
    expect(field('Gold spot (USD)', 'AI fallback page URL (optional)')!.value).toBe('');
    expect(field('Gold long-term history', 'Gold API key (free — from your account)')).toBeNull();

    await user.selectOptions(within(row('Silver long-term history')).getByRole('combobox'), 'gold-api-history');
    const kept = field('Silver long-term history', 'Gold API key (free — from your account)')!;
    expect([kept.type, kept.value]).toEqual(['password', 'gk-silver']);

    // Already at the defaults, the press still reaches the shell (which refreshes).
    await user.click(button('Restore feed defaults')!);
    expect(onChange).toHaveBeenCalledTimes(3);
  });

  it('closes with "✕"', async () => {
    const { user, onClose } = renderPanel();
    await user.click(screen.getByTitle('Close'));
    expect(onClose).toHaveBeenCalledTimes(1);
  });
});

describe('currency section', () => {
  it('offers the 31 currencies and resets to the device currency', async () => {
    const { user, onCurrencyChange } = renderPanel();
    const device = defaultCurrencySettings();
    const app = within(row('App currency (per-gram, holdings, dealers)')).getByRole('combobox');
    expect(within(app).getAllByRole('option')).toHaveLength(31);
    expect(within(app).getAllByRole('option')[2].textContent).toBe('GBP — British Pound');
    expect(screen.getByText(/^The app currency is what/).textContent).toContain(`Defaults to your device's currency (${device.app}).`);
    expect(button('Reset to system currency')).toBeNull();

    await user.selectOptions(within(row('Price per ounce (headline only)')).getByRole('combobox'), 'CHF');
    expect(onCurrencyChange).toHaveBeenLastCalledWith({ app: device.app, ounce: 'CHF' });
    await user.click(button('Reset to system currency')!);
    expect(onCurrencyChange).toHaveBeenLastCalledWith(device);
    expect(button('Reset to system currency')).toBeNull();
  });
});

describe('AI section', () => {
  const aiRow = () => row('AI extraction — dealers & feed fallback');
  const provider = () => within(aiRow()).getByRole('combobox');
  const keyField = () => within(aiRow()).getByPlaceholderText<HTMLInputElement>('API key');
  const storedJson = () => localStorage.getItem(aiSettingsKey) ?? '';

  it("keeps each provider's own key, in the credential store only", async () => {
    const { user } = renderPanel();
    expect(button('Reset AI settings')).toBeNull();
    await user.selectOptions(provider(), 'claude');
    await user.type(keyField(), 'sk-claude-1');
    await user.click(document.body);
    expect(getCredential(aiKeyEntry('claude'))).toBe('sk-claude-1');

    await user.selectOptions(provider(), 'openai');
    expect(keyField().value).toBe('');
    await user.type(keyField(), 'sk-openai-2');
    await user.click(document.body);
    await user.selectOptions(provider(), 'claude');
    expect(keyField().value).toBe('sk-claude-1');
    expect(getCredential(aiKeyEntry('openai'))).toBe('sk-openai-2');
    expect(storedJson()).not.toContain('sk-');

    // Emptying the field removes the stored key.
    await user.clear(keyField());
    await user.click(document.body);
    expect(getCredential(aiKeyEntry('claude'))).toBe('');
    expect(getCredential(aiKeyEntry('openai'))).toBe('sk-openai-2');
  });

  it('"Reset AI settings" stays while a key is kept under "off" and removes it', async () => {
    const { user } = renderPanel();
    await user.selectOptions(provider(), 'claude');
    await user.type(keyField(), 'sk-kept');
    await user.click(document.body);
    await user.selectOptions(provider(), 'off');
    expect(within(aiRow()).queryByPlaceholderText('API key')).toBeNull();
    expect(getCredential(aiKeyEntry('claude'))).toBe('sk-kept');
    await user.click(button('Reset AI settings')!);
    expect(getCredential(aiKeyEntry('claude'))).toBe('');
    expect(JSON.parse(storedJson())).toEqual({ provider: 'off', model: '', baseUrl: 'http://localhost:1234/v1' });
    expect(button('Reset AI settings')).toBeNull();
  });

  it('keeps the model across providers and stores the default base URL for a blank one', async () => {
    const { user } = renderPanel();
    await user.selectOptions(provider(), 'claude');
    const model = within(aiRow()).getByPlaceholderText('default: claude-opus-4-8');
    await user.type(model, ' my-model ');
    await user.click(document.body);
    await user.selectOptions(provider(), 'openai');
    expect(within(aiRow()).getByPlaceholderText<HTMLInputElement>('default: gpt-4o-mini').value).toBe('my-model');

    await user.selectOptions(provider(), 'compatible');
    expect(within(aiRow()).getByPlaceholderText('API key (usually not needed locally)')).toBeTruthy();
    expect(within(aiRow()).getByPlaceholderText('model name, e.g. qwen2.5-coder-14b-instruct')).toBeTruthy();
    const base = within(aiRow()).getByPlaceholderText<HTMLInputElement>('http://localhost:1234/v1');
    await user.clear(base);
    await user.type(base, 'http://127.0.0.1:11434/v1');
    await user.click(document.body);
    expect(JSON.parse(storedJson()).baseUrl).toBe('http://127.0.0.1:11434/v1');
    await user.clear(base);
    await user.click(document.body);
    expect(JSON.parse(storedJson())).toMatchObject({ provider: 'compatible', model: 'my-model', baseUrl: 'http://localhost:1234/v1' });
    expect(base.value).toBe('http://localhost:1234/v1');
  });
});

describe('appearance section', () => {
  const slider = () => screen.getByRole<HTMLInputElement>('slider', { name: 'Window transparency' });
  const shown = () => document.querySelector('.alpha-value')!.textContent;
  const setSlider = (value: string) =>
    act(() => {
      const input = slider();
      Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, 'value')!.set!.call(input, value);
      input.dispatchEvent(new Event('input', { bubbles: true }));
    });

  it.each([
    { slider: '0', percent: '0%', opacity: '1' },
    { slider: '0.75', percent: '75%', opacity: '0.25' },
    { slider: '0.5', percent: '50%', opacity: '0.5' },
  ])('slider at $slider shows $percent and applies opacity $opacity', ({ slider: value, percent, opacity }) => {
    renderPanel();
    setSlider(value);
    expect(shown()).toBe(percent);
    expect(localStorage.getItem('merovale.appearance')).toBe(opacity);
    expect(document.documentElement.style.getPropertyValue('--panel-alpha')).toBe(opacity);
  });

  it('hides "Restore default appearance" exactly at 45% and Dark', async () => {
    const { user } = renderPanel();
    expect(shown()).toBe('45%');
    expect(Number(slider().value)).toBeCloseTo(0.45);
    expect(button('Restore default appearance')).toBeNull();
    setSlider('0.5');
    expect(button('Restore default appearance')).not.toBeNull();
    setSlider('0.45');
    expect(localStorage.getItem('merovale.appearance')).toBe('0.55');
    expect(button('Restore default appearance')).toBeNull();

    await user.click(button('Light')!);
    expect(button('Light')!.className).toBe('theme-seg-btn on');
    expect(document.documentElement.getAttribute('data-theme')).toBe('light');
    expect(localStorage.getItem('merovale.appearance.theme')).toBe('light');
    await user.click(button('Restore default appearance')!);
    expect(document.documentElement.getAttribute('data-theme')).toBe('dark');
    expect(localStorage.getItem('merovale.appearance.theme')).toBe('dark');
    expect(screen.getByText("System follows the desktop's light or dark style.")).toBeTruthy();
  });

  it('says beside the slider why it shows nothing while the display does not composite, and keeps the value', () => {
    let tell: (composited: boolean) => void = () => {};
    const stop = watchCompositing((listener) => {
      tell = listener;
      listener(false);
      return () => {};
    });
    renderPanel();
    const note = () => screen.queryByText(noCompositorNote);
    expect(note()?.className).toBe('settings-note alpha-note');
    setSlider('0.5');
    expect(shown()).toBe('50%');
    expect(localStorage.getItem('merovale.appearance')).toBe('0.5');
    act(() => tell(true));
    expect(note()).toBeNull();
    act(() => tell(false));
    expect(note()).not.toBeNull();
    act(stop);
    expect(note()).toBeNull();
  });

  it('shows what is stored each time the panel opens, and drops the notice', async () => {
    const { user } = renderPanel({ history: { gold: [], silver: [] } });
    await user.upload(screen.getByTitle('Import a backup CSV'), new File(['Time,Metal,USD per oz'], 'h.csv', { type: 'text/csv' }));
    await screen.findByText(/^No spot-history rows found/);
    localStorage.setItem('merovale.appearance', '0.8');
    localStorage.setItem(aiSettingsKey, JSON.stringify({ provider: 'openai', model: 'm' }));
    await user.click(screen.getByText('toggle'));
    await user.click(screen.getByText('toggle'));
    expect(shown()).toBe('20%');
    expect(within(row('AI extraction — dealers & feed fallback')).getByRole<HTMLSelectElement>('combobox').value).toBe('openai');
    expect(document.querySelector('.import-notice')).toBeNull();
  });
});

describe('price history section', () => {
  const t = Date.UTC(2024, 2, 5, 14, 7, 9, 123);
  const gold: SpotSample[] = [
    { price: 2000, time: t },
    { price: 2001, time: t + 300_000 },
  ];
  const csv = (lines: string[]) => new File([['Time,Metal,USD per oz', ...lines].join('\n')], 'spot.csv', { type: 'text/csv' });
  const picker = () => screen.getByTitle<HTMLInputElement>('Import a backup CSV');
  const notice = () => document.querySelector('.import-notice')?.textContent ?? null;

  it('has no export while the record is empty, but always the picker', () => {
    renderPanel();
    expect(document.querySelector('.history-stats')!.textContent).toBe('Gold none yet · Silver none yet');
    expect(button('Export CSV backup')).toBeNull();
    expect([picker().type, picker().accept]).toEqual(['file', '.csv,text/csv']);
  });

  it('merges a file and reports new, then already present, samples', async () => {
    const { user, onSpotImport } = renderPanel({ history: { gold, silver: [] } });
    expect(document.querySelector('.history-stats')!.textContent).toBe('Gold 2 since 05/03/2024 · Silver none yet');
    const file = csv([`${new Date(t).toISOString()},Gold,1`, '2024-03-06T00:00:00.000Z,Gold,2010', '2024-03-06T00:00:00.000Z,Silver,24']);
    await user.upload(picker(), file);
    await vi.waitFor(() => expect(notice()).toBe('Merged in 1 new gold + 1 new silver samples (rest already present)'));
    expect(onSpotImport).toHaveBeenCalledTimes(1);
    expect(onSpotImport.mock.calls[0][0].gold).toHaveLength(2);
    // Cleared after the pick, so the same file can be picked again.
    expect(picker().value).toBe('');

    const header = csv([]);
    await user.upload(picker(), header);
    await vi.waitFor(() => expect(notice()).toBe('No spot-history rows found — expected Time,Metal,USD per oz'));
    expect(onSpotImport).toHaveBeenCalledTimes(1);
  });

  it('neither exports nor merges while the record is still being read from disk', async () => {
    const calls: string[] = [];
    window.merovaleBridge = {
      windowLabel: 'main',
      transformCallback: () => 0,
      unregisterCallback: () => undefined,
      invoke: (name: string) => {
        calls.push(name);
        return Promise.resolve(null);
      },
    };
    const { user, onSpotImport } = renderPanel({ history: { gold, silver: [] }, reading: true });
    await user.click(button('Export CSV backup')!);
    expect(notice()).toBe('The price record is still being read from disk — try again in a moment.');
    await user.upload(picker(), csv(['2024-03-06T00:00:00.000Z,Gold,2010']));
    await vi.waitFor(() => expect(picker().value).toBe(''));
    expect(onSpotImport).not.toHaveBeenCalled();
    expect(calls).toEqual([]);
  });

  it('exports through the save dialog; a cancel leaves the notice alone', async () => {
    const answers: (() => Promise<unknown>)[] = [
      () => Promise.resolve(null),
      () => Promise.resolve('/home/me/spot-price-history.csv'),
      () => Promise.reject('Permission denied'),
    ];
    const calls: { name: string; args: unknown }[] = [];
    window.merovaleBridge = {
      windowLabel: 'main',
      transformCallback: () => 0,
      unregisterCallback: () => undefined,
      invoke: (name: string, args?: unknown) => {
        calls.push({ name, args });
        if (name === 'dialog.save') return answers.shift()!();
        return Promise.resolve(null);
      },
    };
    const { user } = renderPanel({ history: { gold, silver: [] } });
    await user.click(button('Export CSV backup')!);
    await vi.waitFor(() => expect(calls).toHaveLength(1));
    expect(notice()).toBeNull();
    expect(calls[0].args).toEqual({ options: { defaultPath: 'spot-price-history.csv', filters: [{ name: 'CSV', extensions: ['csv'] }] } });

    await user.click(button('Export CSV backup')!);
    await vi.waitFor(() => expect(notice()).toBe('Exported to /home/me/spot-price-history.csv'));
    expect(calls[2].name).toBe('fs.write_text_file');

    await user.click(button('Export CSV backup')!);
    await vi.waitFor(() => expect(notice()).toBe('Permission denied'));
  });
});
