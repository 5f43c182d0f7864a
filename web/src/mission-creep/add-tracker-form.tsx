import { type FormEvent, useEffect, useRef, useState } from 'react';
import type { AddTrackerResult } from './tracker-model';
import type { SymbolSuggestion } from './tracker-requests';

export interface AddTrackerFormProps {
  onAdd: (text: string) => Promise<AddTrackerResult>;
  onClose: () => void;
}

export function AddTrackerForm({ onAdd, onClose }: AddTrackerFormProps) {
  const [text, setText] = useState('');
  const [busy, setBusy] = useState(false);
  const [message, setMessage] = useState<string | null>(null);
  const [suggestions, setSuggestions] = useState<SymbolSuggestion[]>([]);
  const mounted = useRef(true);
  useEffect(() => {
    mounted.current = true;
    return () => {
      mounted.current = false;
    };
  }, []);

  const blank = text.trim() === '';

  async function add(value: string) {
    setBusy(true);
    setMessage(null);
    setSuggestions([]);
    const result = await onAdd(value);
    // The form may have been closed while the symbol was being checked.
    if (!mounted.current) return;
    setBusy(false);
    if (result.ok) {
      setText('');
      onClose();
      return;
    }
    setMessage(result.message);
    setSuggestions(result.suggestions ?? []);
  }

  function submit(event: FormEvent) {
    event.preventDefault();
    if (!busy && !blank) void add(text);
  }

  return (
    <form className="mc-add-form" onSubmit={submit}>
      <input
        className="mc-add-input"
        type="text"
        value={text}
        placeholder="Symbol or name (AAPL, VWRP.L, ^FTSE, gold mining…)"
        autoFocus
        disabled={busy}
        spellCheck={false}
        autoComplete="off"
        onChange={(e) => setText(e.target.value)}
      />
      <button type="submit" className="mc-btn" disabled={busy || blank}>
        {busy ? 'checking…' : 'add'}
      </button>
      {message !== null && <div className="mc-error">{message}</div>}
      {suggestions.length > 0 && (
        <ul className="mc-suggestions">
          {suggestions.map((s, i) => (
            <li key={`${i}:${s.symbol}`}>
              <button type="button" className="mc-suggestion" disabled={busy} onClick={() => void add(s.symbol)}>
                <span className="mc-suggestion-sym">{s.symbol}</span>
                <span className="mc-suggestion-name" title={s.name}>
                  {s.name}
                </span>
                <span className="mc-suggestion-meta">
                  {s.exchange} · {s.quoteType.toLowerCase()}
                </span>
              </button>
            </li>
          ))}
        </ul>
      )}
    </form>
  );
}
