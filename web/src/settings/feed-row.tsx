// One feed slot of the settings panel: its provider, and the fields that
// provider needs, each committed by the commit rule.
import type { ProviderOption } from '../domain/feed-settings';
import type { FeedChoice } from '../domain/feed-types';
import { CommittingInput } from './commit-field';

export interface FeedRowProps {
  label: string;
  options: readonly ProviderOption[];
  choice: FeedChoice;
  onChange: (choice: FeedChoice) => void;
}

export function FeedRow({ label, options, choice, onChange }: FeedRowProps) {
  const set = (field: keyof FeedChoice) => (text: string) => onChange({ ...choice, [field]: text });
  // A stored id that no list holds still shows as itself rather than as the
  // first entry, which the select would otherwise claim is chosen.
  const listed = options.some((o) => o.id === choice.provider);
  return (
    <div className="source-row">
      <span className="source-label">{label}</span>
      <select value={choice.provider} aria-label={label} onChange={(e) => onChange({ ...choice, provider: e.target.value })}>
        {!listed && <option value={choice.provider}>{choice.provider}</option>}
        {options.map((o) => (
          <option key={o.id} value={o.id}>
            {o.label}
          </option>
        ))}
      </select>
      {choice.provider === 'custom' && (
        <CommittingInput type="url" placeholder="https://… (JSON endpoint)" stored={choice.customUrl} onCommit={set('customUrl')} />
      )}
      {choice.provider === 'gold-api-history' && (
        <CommittingInput
          type="password"
          autoComplete="off"
          placeholder="Gold API key (free — from your account)"
          stored={choice.apiKey}
          onCommit={set('apiKey')}
        />
      )}
      <CommittingInput
        type="url"
        className="ai-fallback-url"
        placeholder="AI fallback page URL (optional)"
        stored={choice.aiUrl}
        onCommit={set('aiUrl')}
      />
    </div>
  );
}
