// Window-drag regions: a press on an element marked data-drag-region moves the
// window; a double click toggles maximise. Controls inside a region keep
// their own clicks.
((names) => {
  'use strict';
  const bridge = window[names.bridge];
  if (!bridge) return;
  const ATTR = 'data-drag-region';
  const ROLES = new Set(['button', 'link', 'menuitem', 'menuitemcheckbox', 'menuitemradio', 'tab', 'checkbox',
    'radio', 'switch', 'option', 'textbox', 'combobox', 'slider', 'spinbutton', 'searchbox']);
  const CONTROLS = new Set(['A', 'BUTTON', 'INPUT', 'SELECT', 'TEXTAREA', 'LABEL', 'SUMMARY']);

  function isControl(el) {
    if (CONTROLS.has(el.tagName)) return true;
    if (el.isContentEditable) return true;
    const tab = el.getAttribute('tabindex');
    if (tab !== null && tab !== '-1') return true;
    const role = (el.getAttribute('role') || '').toLowerCase();
    return ROLES.has(role);
  }

  function inDragRegion(event) {
    const path = event.composedPath();
    for (const node of path) {
      if (!(node instanceof HTMLElement)) continue;
      if (!node.hasAttribute(ATTR)) {
        if (isControl(node)) return false;
        continue;
      }
      const v = node.getAttribute(ATTR);
      if (v === 'false') return false;
      if (v === 'deep') return true;
      return node === event.target;
    }
    return false;
  }

  window.addEventListener('mousedown', (event) => {
    if (event.button !== 0 || (event.detail !== 1 && event.detail !== 2)) return;
    if (!inDragRegion(event)) return;
    if (event.detail === 1) {
      event.preventDefault();
      event.stopImmediatePropagation();
      bridge.invoke('window.start_dragging', { label: bridge.windowLabel }).catch(() => {});
    } else {
      bridge.invoke('window.toggle_maximize', { label: bridge.windowLabel }).catch(() => {});
    }
  }, true);
})(__FW_NAMES__);
