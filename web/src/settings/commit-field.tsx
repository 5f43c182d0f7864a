// Text fields of the settings panel: typing changes only the field's own text;
// the trimmed text is handed on when the field loses focus, and only when it
// differs from what is stored. Enter just leaves the field.
import { type InputHTMLAttributes, type KeyboardEvent, useState } from 'react';

/** The edit text of a field over a stored value; `commit` is the blur handler. */
export function useCommitText(stored: string, onCommit: (text: string) => void) {
  const [text, setText] = useState(stored);
  // The stored value the text was last set from; null after a commit, so the
  // field then shows what was really stored (a blank base URL stores the
  // default, for one).
  const [shown, setShown] = useState<string | null>(stored);
  // A change of the stored value from elsewhere (a restore, a reset) replaces
  // whatever is being edited.
  if (shown !== stored) {
    setShown(stored);
    setText(stored);
  }
  const commit = () => {
    const trimmed = text.trim();
    setText(trimmed);
    if (trimmed === stored) return;
    setShown(null);
    onCommit(trimmed);
  };
  return { text, setText, commit };
}

export function blurOnEnter(event: KeyboardEvent<HTMLInputElement>): void {
  if (event.key === 'Enter') event.currentTarget.blur();
}

type FieldProps = Omit<InputHTMLAttributes<HTMLInputElement>, 'value' | 'onChange' | 'onBlur' | 'onKeyDown'>;

interface CommittingInputProps extends FieldProps {
  stored: string;
  onCommit: (text: string) => void;
}

/** An input that follows the commit rule; every other attribute is passed on. */
export function CommittingInput({ stored, onCommit, ...rest }: CommittingInputProps) {
  const { text, setText, commit } = useCommitText(stored, onCommit);
  return (
    <input spellCheck={false} {...rest} value={text} onChange={(e) => setText(e.target.value)} onBlur={commit} onKeyDown={blurOnEnter} />
  );
}

export interface CommitFieldProps {
  placeholder: string;
  value: string;
  /** A masked input when true. */
  password?: boolean;
  onCommit: (text: string) => void;
}

export function CommitField({ placeholder, value, password = false, onCommit }: CommitFieldProps) {
  return (
    <CommittingInput
      type={password ? 'password' : 'text'}
      autoComplete={password ? 'off' : undefined}
      placeholder={placeholder}
      stored={value}
      onCommit={onCommit}
    />
  );
}
