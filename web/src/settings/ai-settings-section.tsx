// The optional AI service. Every change is stored at once; the key goes to
// the credential store under the provider shown, never to local storage.
import { useState } from 'react';
import {
  type AiProvider,
  type AiSettings,
  aiProviderOptions,
  defaultAiBaseUrl,
  defaultAiModels,
  defaultAiSettings,
  loadAiSettings,
  saveAiSettings,
  withAiProvider,
} from '../domain/ai-settings';
import { CommitField } from './commit-field';

export function isDefaultAiSettings(s: AiSettings): boolean {
  return s.provider === 'off' && s.apiKey === '' && s.model === '' && s.baseUrl === defaultAiBaseUrl;
}

function modelPlaceholder(provider: Exclude<AiProvider, 'off'>): string {
  return provider === 'compatible' ? 'model name, e.g. qwen2.5-coder-14b-instruct' : `default: ${defaultAiModels[provider]}`;
}

const rowTitle = 'AI extraction — dealers & feed fallback';

export function AiSettingsSection() {
  // Read when the panel opens, so each opening shows what is stored.
  const [ai, setAi] = useState(loadAiSettings);
  const change = (next: AiSettings) => {
    setAi(next);
    saveAiSettings(next);
  };
  const provider = ai.provider;
  return (
    <>
      <div className="source-row">
        <span className="source-label">{rowTitle}</span>
        <select value={provider} aria-label={rowTitle} onChange={(e) => change(withAiProvider(ai, e.target.value as AiProvider))}>
          {aiProviderOptions.map((o) => (
            <option key={o.id} value={o.id}>
              {o.label}
            </option>
          ))}
        </select>
        {provider === 'compatible' && (
          <CommitField
            placeholder={defaultAiBaseUrl}
            value={ai.baseUrl}
            onCommit={(text) => change({ ...ai, baseUrl: text === '' ? defaultAiBaseUrl : text })}
          />
        )}
        {provider !== 'off' && (
          <>
            <CommitField placeholder={modelPlaceholder(provider)} value={ai.model} onCommit={(model) => change({ ...ai, model })} />
            <CommitField
              // A new field for each provider: text being typed never carries over to another service.
              key={provider}
              password
              placeholder={provider === 'compatible' ? 'API key (usually not needed locally)' : 'API key'}
              value={ai.apiKey}
              onCommit={(apiKey) => change({ ...ai, apiKey })}
            />
          </>
        )}
      </div>
      <p className="settings-note">
        Used only when a dealer page carries no readable price metadata, or when a feed above fails and you gave it a fallback page URL. The
        app fetches the page and sends its text to your chosen AI — the AI never accesses the web itself. The key is stored only inside this
        app on this device.
      </p>
      {!isDefaultAiSettings(ai) && (
        <button type="button" className="restore-btn" onClick={() => change({ ...defaultAiSettings })}>
          Reset AI settings
        </button>
      )}
    </>
  );
}
