// @vitest-environment jsdom
import { render, screen } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { useState } from 'react';
import { describe, expect, it, vi } from 'vitest';
import { CommitField } from './commit-field';

/** A field over a stored value that the commits really change, as the panel's owners do. */
function Stored({ initial, onCommit }: { initial: string; onCommit: (text: string) => void }) {
  const [value, setValue] = useState(initial);
  return (
    <>
      <CommitField
        placeholder="field"
        value={value}
        onCommit={(text) => {
          onCommit(text);
          setValue(text);
        }}
      />
      <button type="button" onClick={() => setValue('from elsewhere')}>
        restore
      </button>
    </>
  );
}

describe('the commit rule', () => {
  it.each([
    { what: 'blur commits the typed text', stored: '', keys: 'abc', end: 'blur', commits: ['abc'] },
    { what: 'Enter commits, once, trimmed', stored: '', keys: '  https://x.test/a  {Enter}', end: 'blur', commits: ['https://x.test/a'] },
    { what: 'a text equal to the stored one commits nothing', stored: 'same', keys: '{Backspace}e', end: 'blur', commits: [] },
    { what: 'surrounding blanks alone commit nothing', stored: 'key', keys: '  ', end: 'blur', commits: [] },
    { what: 'Escape neither commits nor leaves the field', stored: '', keys: 'abc{Escape}', end: 'none', commits: [] },
    { what: 'emptying the field commits the empty text', stored: 'old', keys: '{Backspace>3/}', end: 'blur', commits: [''] },
  ])('$what', async ({ stored, keys, end, commits }) => {
    const user = userEvent.setup();
    const onCommit = vi.fn();
    render(<Stored initial={stored} onCommit={onCommit} />);
    const field = screen.getByPlaceholderText('field');
    await user.click(field);
    await user.keyboard(keys);
    if (end === 'blur') await user.click(document.body);
    expect(onCommit.mock.calls.map((c) => c[0])).toEqual(commits);
    if (end === 'none') {
      // The text is kept as typed: leaving the field later commits it.
      expect(document.activeElement).toBe(field);
      await user.click(document.body);
      expect(onCommit.mock.calls.map((c) => c[0])).toEqual(['abc']);
      return;
    }
    // Leaving again without a change commits nothing more.
    await user.click(field);
    await user.click(document.body);
    expect(onCommit).toHaveBeenCalledTimes(commits.length);
  });

  it('typing stores nothing until the field is left', async () => {
    const user = userEvent.setup();
    const onCommit = vi.fn();
    render(<Stored initial="" onCommit={onCommit} />);
    await user.type(screen.getByPlaceholderText('field'), 'partial');
    expect(onCommit).not.toHaveBeenCalled();
  });

  it('shows a stored value changed from elsewhere', async () => {
    const user = userEvent.setup();
    render(<Stored initial="mine" onCommit={() => undefined} />);
    await user.click(screen.getByText('restore'));
    expect(screen.getByPlaceholderText<HTMLInputElement>('field').value).toBe('from elsewhere');
  });

  it('after a commit shows what was really stored', async () => {
    const user = userEvent.setup();
    // An owner that stores a default in place of a blank.
    function Defaulting() {
      const [value, setValue] = useState('http://localhost:1234/v1');
      return <CommitField placeholder="base" value={value} onCommit={(t) => setValue(t === '' ? 'http://localhost:1234/v1' : t)} />;
    }
    render(<Defaulting />);
    const field = screen.getByPlaceholderText<HTMLInputElement>('base');
    await user.clear(field);
    await user.click(document.body);
    expect(field.value).toBe('http://localhost:1234/v1');
  });

  it('masks a password field and turns autocomplete and spell checking off', () => {
    render(<CommitField placeholder="key" value="" password onCommit={() => undefined} />);
    const field = screen.getByPlaceholderText('key');
    expect(field.getAttribute('type')).toBe('password');
    expect(field.getAttribute('autocomplete')).toBe('off');
    expect(field.getAttribute('spellcheck')).toBe('false');
  });
});
