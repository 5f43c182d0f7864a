// Native dialogs behind the page's alert and confirm.
((names) => {
  'use strict';
  const bridge = window[names.bridge];
  if (!bridge) return;
  const text = (m) => (m === undefined ? '' : String(m));
  window.alert = function alert(message) {
    bridge.invoke('dialog.message', { message: text(message) }).catch(() => {});
  };
  window.confirm = function confirm(message) {
    return bridge.invoke('dialog.confirm', { message: text(message) });
  };
})(__FW_NAMES__);
