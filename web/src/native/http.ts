// The web fetch function carried over the native HTTP client service.
// (The native transport lands with the native services; until then only the
// browser path exists.)

export function nativeHttpFetch(input: RequestInfo | URL, init?: RequestInit): Promise<Response> {
  return Promise.reject(new Error(`native HTTP client not available for ${String(input)} ${init?.method ?? 'GET'}`));
}
