// Whether the host brought the stored records back at this start: it keeps
// a copy of the page's local storage and puts it back when the store it
// finds cannot be read.

declare global {
  interface Window {
    /** True when this start's local storage came back from the host's copy (set by the host). */
    __merovaleRecordsRestored?: boolean;
  }
}

export function recordsRestored(): boolean {
  return typeof window !== 'undefined' && window.__merovaleRecordsRestored === true;
}
