// The keyboard around a panel or dialog the user opens: it takes the focus
// when it opens, Escape closes it, a modal one keeps Tab inside itself, and
// when it closes the focus goes back to the control that opened it rather
// than dropping to the page's body.
import { type RefObject, useEffect, useLayoutEffect, useRef } from 'react';

const focusable = [
  'a[href]',
  'button:not([disabled])',
  'input:not([disabled]):not([type="hidden"])',
  'select:not([disabled])',
  'textarea:not([disabled])',
  '[tabindex]:not([tabindex="-1"])',
].join(', ');

/** The controls Tab reaches inside `root`, in document order. */
export function tabStopsIn(root: HTMLElement): HTMLElement[] {
  return [...root.querySelectorAll<HTMLElement>(focusable)].filter((el) => !el.closest('[hidden], [inert]'));
}

/** Nothing holds the focus: the page's body or root has it. */
function focusLost(active: Element | null): boolean {
  return active === null || active === document.body || active === document.documentElement;
}

export interface DialogFocusOptions {
  onClose: () => void;
  /** Tab and Shift+Tab stay inside, and Escape closes it wherever the focus is. */
  modal?: boolean;
}

/**
 * Gives the panel whose element `ref` holds (it needs `tabIndex={-1}`) the
 * keyboard behaviour of a dialog for as long as it is drawn. A non-modal
 * panel closes on Escape while the focus is in it, on its opener or nowhere,
 * so that two panels open side by side close one at a time.
 */
export function useDialogFocus(ref: RefObject<HTMLElement | null>, { onClose, modal = false }: DialogFocusOptions): void {
  const close = useRef(onClose);
  useLayoutEffect(() => {
    close.current = onClose;
  });

  useEffect(() => {
    const panel = ref.current;
    if (!panel) return;
    const active = document.activeElement;
    const opener = active instanceof HTMLElement && !focusLost(active) && !panel.contains(active) ? active : null;
    if (!panel.contains(active)) panel.focus({ preventScroll: true });

    const onKey = (event: KeyboardEvent) => {
      if (event.defaultPrevented) return;
      const target = event.target instanceof Node ? event.target : null;
      const inside = target !== null && panel.contains(target);
      if (event.key === 'Escape') {
        if (!modal && !inside && target !== opener && !focusLost(target as Element | null)) return;
        event.preventDefault();
        // A field being edited commits when it loses the focus: it does so before the panel goes.
        const editing = document.activeElement;
        if (editing instanceof HTMLElement && editing !== panel && panel.contains(editing)) editing.blur();
        close.current();
        return;
      }
      if (event.key !== 'Tab' || !modal) return;
      const stops = tabStopsIn(panel);
      if (stops.length === 0) {
        event.preventDefault();
        panel.focus({ preventScroll: true });
        return;
      }
      const first = stops[0];
      const last = stops[stops.length - 1];
      const at = document.activeElement;
      if (event.shiftKey && (at === first || at === panel || !inside)) {
        event.preventDefault();
        last.focus();
      } else if (!event.shiftKey && (at === last || !inside)) {
        event.preventDefault();
        first.focus();
      }
    };
    // A modal dialog takes back a focus that went outside it (a click on the page behind).
    const onFocusIn = (event: FocusEvent) => {
      if (event.target instanceof Node && !panel.contains(event.target)) panel.focus({ preventScroll: true });
    };
    window.addEventListener('keydown', onKey);
    if (modal) document.addEventListener('focusin', onFocusIn);
    return () => {
      window.removeEventListener('keydown', onKey);
      if (modal) document.removeEventListener('focusin', onFocusIn);
      // By now the panel may have left the document, taking the focus with it.
      const now = document.activeElement;
      if ((focusLost(now) || panel.contains(now)) && opener?.isConnected) opener.focus({ preventScroll: true });
    };
  }, [ref, modal]);
}
