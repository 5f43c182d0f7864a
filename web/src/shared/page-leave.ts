// The moments a page may go away without warning (the window closed, the
// application quit, the desktop session ended): work held back for a moment
// is written out then.

/** Calls `flush` whenever the page is hidden or about to go; returns the stop function. */
export function onPageLeave(flush: () => void): () => void {
  const hidden = () => {
    if (document.visibilityState === 'hidden') flush();
  };
  window.addEventListener('pagehide', flush);
  window.addEventListener('beforeunload', flush);
  document.addEventListener('visibilitychange', hidden);
  return () => {
    window.removeEventListener('pagehide', flush);
    window.removeEventListener('beforeunload', flush);
    document.removeEventListener('visibilitychange', hidden);
  };
}
