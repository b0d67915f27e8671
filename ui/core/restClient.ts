// The REST pipeline: bearer token, client header, time-out that aborts the exchange, one error
// record for every failure, "[brevora-rest]" log lines. The client never retries (callers state
// their own retry rules) and keeps no state between requests but the last answer of a polled GET.

import { httpError, noTokenError, timeoutError } from './serviceError';

/** The part of a fetch Response the client reads. */
export interface FetchResponse {
  status: number;
  ok: boolean;
  statusText?: string;
  headers: { get(name: string): string | null };
  text(): Promise<string>;
  json(): Promise<unknown>;
  arrayBuffer(): Promise<ArrayBuffer>;
}

export interface FetchInit {
  method: string;
  headers: Record<string, string>;
  body?: string | Uint8Array<ArrayBuffer>;
  signal?: AbortSignal;
  /**
   * For a polled GET, the digest of the body the client holds from the last answer ('' when
   * none). A transport that can tell names the new body's digest in `BODY_DIGEST_HEADER`, and
   * answers 304 without the body when that digest is this one; others ignore it.
   */
  sameAs?: string;
}

/** The response header where a transport names the body's digest (see `FetchInit.sameAs`). */
export const BODY_DIGEST_HEADER = 'X-Brevora-Body-Digest';

/** Any fetch-like transport: the shell's HTTP bridge in the app, the web's fetch, or a fake. */
export type FetchImpl = (url: string, init: FetchInit) => Promise<FetchResponse>;

/** Downloads a URL with an Authorization header through the shell (`fetch_bytes`). */
export type FetchBinary = (url: string, token: string) => Promise<Uint8Array>;

export type MaybePromise<T> = T | Promise<T>;

export interface RestClientOptions {
  /** The API base URL (path /api); trailing slashes are removed. */
  baseUrl: string;
  getToken: () => MaybePromise<string | null | undefined>;
  fetchImpl: FetchImpl;
  /** Default time-out of JSON requests; 12,000 ms when not given. */
  timeoutMs?: number;
  /** Sent as `X-Brevora-Client` when given. */
  clientName?: string;
  getUserId?: () => Promise<string | null | undefined>;
  /** Present only inside the shell. */
  fetchBinary?: FetchBinary;
  /** Where failures are logged; the console by default. */
  logError?: (...args: unknown[]) => void;
}

export interface JsonRequest {
  method?: string;
  body?: unknown;
  timeoutMs?: number;
  /** Lets a caller abandon the request; its abort is passed on unchanged. */
  signal?: AbortSignal;
  /**
   * A GET polled over and over: an answer with the same body as the path's last one gives that
   * answer's value again, not parsed anew (the value must then not be changed by the caller).
   * Over a transport that names digests, the same body does not even cross (`FetchInit.sameAs`).
   */
  reuse?: boolean;
}

export interface RawRequest {
  method?: string;
  body?: Uint8Array<ArrayBuffer>;
  contentType?: string;
  accept?: string;
  signal?: AbortSignal;
}

export interface RestClient {
  readonly baseUrl: string;
  /** The parsed JSON body, or undefined for 204. */
  requestJson<T = unknown>(path: string, request?: JsonRequest): Promise<T>;
  /** The response itself, unread; non-2xx statuses still throw a ServiceError. */
  requestRaw(path: string, request?: RawRequest): Promise<FetchResponse>;
  /** A raw request accepting JSON, whose answer is parsed. */
  upload<T = unknown>(
    path: string,
    body: Uint8Array<ArrayBuffer>,
    contentType: string,
    signal?: AbortSignal,
  ): Promise<T>;
  downloadBytes(path: string): Promise<Uint8Array>;
  getUserId(): Promise<string | null>;
}

export const DEFAULT_TIMEOUT_MS = 12_000;
export const AI_TIMEOUT_MS = 45_000;
export const RAW_TIMEOUT_MS = 60_000;
const LOG_BODY_LIMIT = 500;
const LOG_PREFIX = '[brevora-rest]';

export function createRestClient(options: RestClientOptions): RestClient {
  const baseUrl = options.baseUrl.replace(/\/+$/, '');
  const defaultTimeout = options.timeoutMs ?? DEFAULT_TIMEOUT_MS;
  const logError = options.logError ?? ((...args: unknown[]) => console.error(...args));

  async function requireToken(): Promise<string> {
    const token = await options.getToken();
    if (!token) throw noTokenError();
    return token;
  }

  interface Exchange {
    method: string;
    headers: Record<string, string>;
    body?: string | Uint8Array<ArrayBuffer>;
    timeoutMs: number;
    signal?: AbortSignal;
    sameAs?: string;
  }

  /**
   * Sends one exchange under a time-out timer and hands the response to `read` while the timer
   * still runs, so a time-out during the read aborts it too (and surfaces as a plain failure).
   * The timer also settles the call itself, so a transport that ignores the abort cannot keep
   * the caller waiting.
   */
  async function exchange<R>(
    path: string,
    ex: Exchange,
    read: (response: FetchResponse) => Promise<R>,
  ): Promise<R> {
    const controller = new AbortController();
    let timedOut = false;
    let expire: (reason: unknown) => void = () => {};
    const expired = new Promise<never>((_, reject) => {
      expire = reject;
    });
    expired.catch(() => {});
    const timer = setTimeout(() => {
      timedOut = true;
      controller.abort();
      expire(new Error(`The request was abandoned after ${ex.timeoutMs}ms.`));
    }, ex.timeoutMs);
    const onCallerAbort = () => controller.abort(ex.signal?.reason);
    if (ex.signal?.aborted) onCallerAbort();
    else ex.signal?.addEventListener('abort', onCallerAbort, { once: true });
    try {
      let response: FetchResponse;
      try {
        response = await Promise.race([
          options.fetchImpl(baseUrl + path, {
            method: ex.method,
            headers: ex.headers,
            ...(ex.body !== undefined ? { body: ex.body } : {}),
            ...(ex.sameAs !== undefined ? { sameAs: ex.sameAs } : {}),
            signal: controller.signal,
          }),
          expired,
        ]);
      } catch (err) {
        if (timedOut) {
          logError(`${LOG_PREFIX} ${ex.method} ${path} -> timed out after ${ex.timeoutMs}ms`);
          throw timeoutError();
        }
        throw err;
      }
      const unchanged = response.status === 304 && ex.sameAs !== undefined;
      if (!unchanged && (response.status < 200 || response.status > 299)) {
        let bodyText = '';
        try {
          bodyText = await Promise.race([response.text(), expired]);
        } catch {
          bodyText = '';
        }
        logError(
          `${LOG_PREFIX} ${ex.method} ${path} -> HTTP ${response.status}`,
          bodyText.slice(0, LOG_BODY_LIMIT),
        );
        throw httpError(response.status, bodyText);
      }
      return await Promise.race([read(response), expired]);
    } finally {
      clearTimeout(timer);
      ex.signal?.removeEventListener('abort', onCallerAbort);
    }
  }

  function baseHeaders(token: string): Record<string, string> {
    const headers: Record<string, string> = { Authorization: `Bearer ${token}` };
    if (options.clientName) headers['X-Brevora-Client'] = options.clientName;
    return headers;
  }

  // The last answer of each reused path, so a poll that brings the same body builds nothing.
  // Its text is kept only when the transport names no digest to compare instead.
  const lastAnswers = new Map<string, { digest: string | null; text?: string; value: unknown }>();

  async function requestJson<T>(path: string, request: JsonRequest = {}): Promise<T> {
    const token = await requireToken();
    const method = request.method ?? 'GET';
    const reuse = request.reuse === true && method === 'GET';
    const headers = baseHeaders(token);
    const hasBody = request.body !== undefined;
    if (hasBody) headers['Content-Type'] = 'application/json';
    const last = reuse ? lastAnswers.get(path) : undefined;
    return exchange(
      path,
      {
        method,
        headers,
        ...(hasBody ? { body: JSON.stringify(request.body) } : {}),
        timeoutMs: request.timeoutMs ?? defaultTimeout,
        signal: request.signal,
        ...(reuse ? { sameAs: last?.digest ?? '' } : {}),
      },
      async (response) => {
        if (response.status === 304) {
          if (last) return last.value as T;
          throw httpError(304, '');
        }
        if (response.status === 204) return undefined as T;
        const text = await response.text();
        if (!reuse) return JSON.parse(text) as T;
        const digest = response.headers.get(BODY_DIGEST_HEADER);
        const same = digest !== null ? last?.digest === digest : last?.text === text;
        if (last && same) return last.value as T;
        const value: unknown = JSON.parse(text);
        lastAnswers.set(path, digest !== null ? { digest, value } : { digest, text, value });
        return value as T;
      },
    );
  }

  async function rawExchange<R>(
    path: string,
    request: RawRequest,
    read: (response: FetchResponse) => Promise<R>,
  ): Promise<R> {
    const token = await requireToken();
    const headers = baseHeaders(token);
    if (request.contentType) headers['Content-Type'] = request.contentType;
    if (request.accept) headers.Accept = request.accept;
    return exchange(
      path,
      {
        method: request.method ?? 'GET',
        headers,
        ...(request.body !== undefined ? { body: request.body } : {}),
        timeoutMs: RAW_TIMEOUT_MS,
        signal: request.signal,
      },
      read,
    );
  }

  function requestRaw(path: string, request: RawRequest = {}): Promise<FetchResponse> {
    return rawExchange(path, request, async (response) => response);
  }

  function upload<T>(
    path: string,
    body: Uint8Array<ArrayBuffer>,
    contentType: string,
    signal?: AbortSignal,
  ): Promise<T> {
    const request = { method: 'POST', body, contentType, accept: 'application/json', signal };
    return rawExchange(path, request, async (response) => JSON.parse(await response.text()) as T);
  }

  async function downloadBytes(path: string): Promise<Uint8Array> {
    if (options.fetchBinary) {
      const token = await requireToken();
      return options.fetchBinary(baseUrl + path, token);
    }
    return rawExchange(path, {}, async (response) => new Uint8Array(await response.arrayBuffer()));
  }

  async function getUserId(): Promise<string | null> {
    if (!options.getUserId) return null;
    try {
      return (await options.getUserId()) || null;
    } catch {
      return null;
    }
  }

  return { baseUrl, requestJson, requestRaw, upload, downloadBytes, getUserId };
}
