// What the host says of the page's stored records: whether it brought them
// back at this start (it keeps a copy of the page's local storage and puts it
// back when the store it finds cannot be read), what else its start found,
// and, while the app runs, whether a change is not yet kept on disk.

/** What the host's start found of the stored records, as it reports it. */
export interface RecordsReport {
  restored: string[];
  merged: string[];
  lost: string[];
  aside: string[];
  untrusted: string[];
  saltPutBack: boolean;
  asideFolder: string;
}

declare global {
  interface Window {
    /** True when this start's local storage came back from the host's copy (set by the host). */
    __merovaleRecordsRestored?: boolean;
    /** The host's report of this start (set by the host). */
    __merovaleRecordsReport?: unknown;
    /** True while a change is not kept on disk (set by the host; an event of the same name says each change). */
    __merovaleRecordsUnsaved?: boolean;
  }
}

const unsavedEvent = '__merovaleRecordsUnsaved';

export function recordsRestored(): boolean {
  return typeof window !== 'undefined' && window.__merovaleRecordsRestored === true;
}

const texts = (value: unknown): string[] => (Array.isArray(value) ? value.filter((v): v is string => typeof v === 'string') : []);

/** The host's report, each part empty when it said nothing of it. */
export function recordsReport(): RecordsReport {
  const raw = typeof window === 'undefined' ? undefined : window.__merovaleRecordsReport;
  const r = typeof raw === 'object' && raw !== null ? (raw as Record<string, unknown>) : {};
  return {
    restored: texts(r.restored),
    merged: texts(r.merged),
    lost: texts(r.lost),
    aside: texts(r.aside),
    untrusted: texts(r.untrusted),
    saltPutBack: r.saltPutBack === true,
    asideFolder: typeof r.asideFolder === 'string' ? r.asideFolder : '',
  };
}

export function recordsUnsaved(): boolean {
  return typeof window !== 'undefined' && window.__merovaleRecordsUnsaved === true;
}

/** Calls `listener` with the host's word each time it changes; returns the unsubscribe. */
export function subscribeRecordsUnsaved(listener: (unsaved: boolean) => void): () => void {
  if (typeof window === 'undefined') return () => undefined;
  const heard = () => listener(recordsUnsaved());
  window.addEventListener(unsavedEvent, heard);
  return () => window.removeEventListener(unsavedEvent, heard);
}
