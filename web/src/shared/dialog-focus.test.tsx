// @vitest-environment jsdom
import { render, screen } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { useRef, useState } from 'react';
import { describe, expect, it } from 'vitest';
import { useDialogFocus } from './dialog-focus';

function Panel({ name, modal, onClose }: { name: string; modal: boolean; onClose: () => void }) {
  const ref = useRef<HTMLDivElement>(null);
  useDialogFocus(ref, { onClose, modal });
  return (
    <div ref={ref} role="region" aria-label={name} tabIndex={-1}>
      <button type="button" onClick={onClose}>
        close {name}
      </button>
      <input aria-label={`field of ${name}`} />
      <button type="button">last of {name}</button>
    </div>
  );
}

/** Two openers, each for a panel of its own, and a control of the page behind. */
function Page({ modal = false }: { modal?: boolean }) {
  const [open, setOpen] = useState<Record<string, boolean>>({});
  const toggle = (name: string) => setOpen((o) => ({ ...o, [name]: !o[name] }));
  return (
    <>
      <button type="button">behind</button>
      {['one', 'two'].map((name) => (
        <button key={name} type="button" onClick={() => toggle(name)}>
          open {name}
        </button>
      ))}
      {['one', 'two'].map((name) => open[name] && <Panel key={name} name={name} modal={modal} onClose={() => toggle(name)} />)}
    </>
  );
}

const button = (name: string) => screen.getByRole('button', { name });
const panel = (name: string) => screen.queryByRole('region', { name });

async function opened(name: string, modal = false) {
  const user = userEvent.setup();
  render(<Page modal={modal} />);
  await user.click(button(`open ${name}`));
  return user;
}

describe('a panel opened from a control', () => {
  it('takes the focus, so that Tab goes on inside it', async () => {
    const user = await opened('one');
    expect(document.activeElement).toBe(panel('one'));
    await user.tab();
    expect(document.activeElement).toBe(button('close one'));
  });

  it.each([
    { where: 'inside it', focus: () => button('last of one') },
    { where: 'on its opener', focus: () => button('open one') },
    { where: 'nowhere', focus: () => document.body },
  ])('closes on Escape with the focus $where, and gives the focus back to its opener', async ({ focus }) => {
    const user = await opened('one');
    const target = focus();
    if (target === document.body) (document.activeElement as HTMLElement).blur();
    else target.focus();
    await user.keyboard('{Escape}');
    expect(panel('one')).toBeNull();
    expect(document.activeElement).toBe(button('open one'));
  });

  it('stays open on Escape pressed in another panel, which closes alone', async () => {
    const user = await opened('one');
    await user.click(button('open two'));
    expect(document.activeElement).toBe(panel('two'));
    await user.keyboard('{Escape}');
    expect(panel('two')).toBeNull();
    expect(panel('one')).not.toBeNull();
    expect(document.activeElement).toBe(button('open two'));
  });

  it('gives the focus back to its opener when its own close button takes it away', async () => {
    const user = await opened('one');
    await user.click(button('close one'));
    expect(panel('one')).toBeNull();
    expect(document.activeElement).toBe(button('open one'));
  });

  it('keeps a field edited when Escape closes it: the field commits first', async () => {
    const user = await opened('one');
    let committed = '';
    const field = screen.getByLabelText<HTMLInputElement>('field of one');
    field.addEventListener('blur', () => (committed = field.value));
    await user.type(field, 'typed');
    await user.keyboard('{Escape}');
    expect(committed).toBe('typed');
  });

  it('lets Tab leave it while it is not modal', async () => {
    const user = await opened('one');
    button('last of one').focus();
    await user.tab();
    expect(panel('one')!.contains(document.activeElement)).toBe(false);
  });
});

describe('a modal dialog', () => {
  it.each([
    { key: '{Tab}', from: 'last of one', to: 'close one' },
    { key: '{Shift>}{Tab}{/Shift}', from: 'close one', to: 'last of one' },
  ])('keeps $key inside, from $from to $to', async ({ key, from, to }) => {
    const user = await opened('one', true);
    button(from).focus();
    await user.keyboard(key);
    expect(document.activeElement).toBe(button(to));
  });

  it('takes back a focus that went to the page behind, and closes on Escape from there', async () => {
    const user = await opened('one', true);
    button('behind').focus();
    expect(panel('one')!.contains(document.activeElement)).toBe(true);
    await user.keyboard('{Escape}');
    expect(panel('one')).toBeNull();
    expect(document.activeElement).toBe(button('open one'));
  });
});
