// A fetch over the shell's HTTP bridge (`http.fetch` / `http.cancel`), so that service requests
// leave through the shell's allowlisted HTTP client. Outside the shell it is the web's fetch.
//
// The request body crosses as Base64 text; the answer crosses as raw bytes: one line of JSON
// (status, status text, final URL, header pairs, the body's digest when asked), a line feed,
// then the body.

import { BODY_DIGEST_HEADER } from '../restClient';
import { invoke as shellInvoke, isInShell as shellPresent, type Invoke } from './shell';

/**
 * `sameAs`: the digest of the body held from this GET's last answer ('' when none). The bridge
 * then names the new body's digest in `BODY_DIGEST_HEADER`, and answers 304 without the body
 * when it is the same. The web's fetch ignores it.
 */
export type BridgeInit = RequestInit & { sameAs?: string };

export type FetchLike = (input: string | URL | Request, init?: BridgeInit) => Promise<Response>;

export interface ShellFetchDeps {
  invoke: Invoke;
  isInShell: () => boolean;
  fallback: FetchLike;
}

interface BridgeHead {
  status: number;
  statusText: string;
  url: string;
  headers: [string, string][];
  digest?: string;
}

const NULL_BODY_STATUSES = new Set([101, 103, 204, 205, 304]);
const LINE_FEED = 0x0a;

/** Base64 of bytes, in chunks so large uploads never build one huge argument list. */
export function bytesToBase64(bytes: Uint8Array): string {
  const native = (bytes as Uint8Array & { toBase64?: () => string }).toBase64;
  if (typeof native === 'function') return native.call(bytes);
  const CHUNK = 0x8000;
  let binary = '';
  for (let i = 0; i < bytes.length; i += CHUNK) {
    binary += String.fromCharCode(...bytes.subarray(i, i + CHUNK));
  }
  return btoa(binary);
}

function toBytes(result: unknown): Uint8Array {
  if (result instanceof ArrayBuffer) return new Uint8Array(result);
  if (ArrayBuffer.isView(result)) {
    return new Uint8Array(result.buffer, result.byteOffset, result.byteLength);
  }
  throw new TypeError('http.fetch: unexpected answer');
}

/** Splits the bridge's answer into a Response; the body is a view, not a copy. */
export function responseFromBridge(result: unknown): Response {
  const bytes = toBytes(result);
  const nl = bytes.indexOf(LINE_FEED);
  if (nl < 0) throw new TypeError('http.fetch: unexpected answer');
  const head = JSON.parse(new TextDecoder().decode(bytes.subarray(0, nl))) as BridgeHead;
  const body = NULL_BODY_STATUSES.has(head.status) ? null : bytes.subarray(nl + 1);
  const headers = new Headers();
  for (const [name, value] of head.headers) {
    try {
      headers.append(name, value);
    } catch {
      // a header the web's Headers cannot hold is left out, as a browser would
    }
  }
  // Only the bridge names the digest; the service cannot.
  headers.delete(BODY_DIGEST_HEADER);
  if (head.digest !== undefined) headers.set(BODY_DIGEST_HEADER, head.digest);
  const response = new Response(body as BodyInit | null, {
    status: head.status,
    statusText: head.statusText,
    headers,
  });
  Object.defineProperty(response, 'url', { value: head.url });
  return response;
}

function abortReason(signal: AbortSignal): unknown {
  return signal.reason ?? new DOMException('The operation was aborted.', 'AbortError');
}

/** Builds a fetch over the given shell bridge; see `shellFetch`. */
export function createShellFetch(deps: ShellFetchDeps): FetchLike {
  // Request ids must not repeat across page loads, since a late cancel names one.
  let nextRid = Math.floor(Math.random() * 2 ** 40);

  return async function fetchThroughShell(input, init = {}) {
    if (!deps.isInShell()) return deps.fallback(input, init);

    const signal = init.signal ?? (input instanceof Request ? input.signal : undefined);
    // The signal stays out of the Request: it is handled here, and the Request only serialises
    // method, headers and body (FormData and URLSearchParams included).
    const { signal: _omitted, sameAs, ...rest } = init;
    const request = new Request(input, rest);
    if (signal?.aborted) throw abortReason(signal);

    const body =
      request.body === null ? null : bytesToBase64(new Uint8Array(await request.arrayBuffer()));
    if (signal?.aborted) throw abortReason(signal);

    const rid = nextRid++;
    const sent = deps.invoke<unknown>('http.fetch', {
      rid,
      method: request.method,
      url: request.url,
      headers: [...request.headers],
      body,
      ...(sameAs !== undefined ? { sameAs } : {}),
    });

    let onAbort: (() => void) | undefined;
    const aborted = new Promise<never>((_, reject) => {
      if (!signal) return;
      onAbort = () => {
        deps.invoke('http.cancel', { rid }).catch(() => {});
        reject(abortReason(signal));
      };
      signal.addEventListener('abort', onAbort, { once: true });
    });
    // The bridge's own answer to a cancelled request is not wanted once we have rejected.
    sent.catch(() => {});

    try {
      const result = await Promise.race([
        sent.catch((err: unknown) => {
          throw new TypeError(typeof err === 'string' ? err : String(err));
        }),
        aborted,
      ]);
      return responseFromBridge(result);
    } finally {
      if (signal && onAbort) signal.removeEventListener('abort', onAbort);
    }
  };
}

/** `fetch` for the service: through the shell's HTTP bridge in the app, the web's own outside. */
export const shellFetch: FetchLike = createShellFetch({
  invoke: shellInvoke,
  isInShell: shellPresent,
  fallback: (input, init) => globalThis.fetch(input, init),
});

// A page driven by WebDriver (test builds only) can reach the very function the app uses.
if (isAutomated()) {
  Object.defineProperty(globalThis, '__brevoraShellFetch', { value: shellFetch });
}

function isAutomated(): boolean {
  return shellPresent() && typeof navigator !== 'undefined' && navigator.webdriver === true;
}
