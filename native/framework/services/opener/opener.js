// Links meant for a new window (target _blank, or Ctrl/Shift held) open in the
// desktop's default handler instead of the page.
((names) => {
  'use strict';
  const bridge = window[names.bridge];
  if (!bridge) return;
  const SCHEMES = new Set(['http:', 'https:', 'mailto:', 'tel:']);
  window.addEventListener('click', (event) => {
    if (event.defaultPrevented || event.button !== 0 || event.metaKey || event.altKey) return;
    const anchor = event.composedPath().find((n) => n instanceof HTMLAnchorElement || n instanceof SVGAElement);
    if (!anchor) return;
    const href = anchor instanceof SVGAElement ? anchor.href.baseVal : anchor.href;
    if (!href) return;
    const target = anchor instanceof SVGAElement ? anchor.target.baseVal : anchor.target;
    if (target !== '_blank' && !event.ctrlKey && !event.shiftKey) return;
    let url;
    try {
      url = new URL(href, document.baseURI);
    } catch {
      return;
    }
    if (!SCHEMES.has(url.protocol)) return;
    event.preventDefault();
    bridge.invoke('opener.open_url', { url: url.href }).catch(() => {});
  });
})(__FW_NAMES__);
