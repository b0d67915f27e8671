// A controllable fetch-like transport for tests: records each request and answers from a
// script, or holds the request open until it is aborted.

import type { FetchImpl, FetchInit, FetchResponse } from '../restClient';

export interface RecordedRequest {
  url: string;
  method: string;
  headers: Record<string, string>;
  body?: string | Uint8Array;
  signal?: AbortSignal;
  /** Set once the request's signal fired. */
  aborted: boolean;
}

export type Answer =
  | { status: number; body?: unknown; rawBody?: string | Uint8Array; failRead?: boolean }
  | { hang: true }
  | { hangBody: true; status: number }
  | { error: unknown };

export function fakeResponse(
  status: number,
  body: string | Uint8Array = '',
  opts: { failRead?: boolean; signal?: AbortSignal; hangBody?: boolean } = {},
): FetchResponse {
  const bytes = typeof body === 'string' ? new TextEncoder().encode(body) : body;
  const read = <T>(value: () => T): Promise<T> => {
    if (opts.failRead) return Promise.reject(new Error('body unreadable'));
    if (opts.hangBody) return untilAborted(opts.signal);
    return Promise.resolve(value());
  };
  return {
    status,
    ok: status >= 200 && status <= 299,
    statusText: '',
    headers: { get: () => null },
    text: () => read(() => new TextDecoder().decode(bytes)),
    json: () => read(() => JSON.parse(new TextDecoder().decode(bytes)) as unknown),
    arrayBuffer: () => read(() => bytes.slice().buffer as ArrayBuffer),
  };
}

function abortError(): Error {
  const e = new Error('The operation was aborted.');
  e.name = 'AbortError';
  return e;
}

function untilAborted<T>(signal: AbortSignal | undefined): Promise<T> {
  return new Promise<T>((_, reject) => {
    if (signal?.aborted) reject(abortError());
    signal?.addEventListener('abort', () => reject(abortError()), { once: true });
  });
}

export interface FakeTransport {
  fetch: FetchImpl;
  requests: RecordedRequest[];
  /** Queue answers for the next requests, in order. */
  answer(...answers: Answer[]): void;
  /** The answer used when the queue is empty. */
  fallback: Answer;
  /** The JSON body of request i. */
  bodyOf(i?: number): unknown;
}

export function createFakeTransport(): FakeTransport {
  const queue: Answer[] = [];
  const requests: RecordedRequest[] = [];
  const transport: FakeTransport = {
    requests,
    fallback: { status: 200, body: {} },
    answer: (...answers) => queue.push(...answers),
    bodyOf(i = requests.length - 1) {
      const body = requests[i]?.body;
      return typeof body === 'string' ? JSON.parse(body) : body;
    },
    fetch: async (url: string, init: FetchInit) => {
      const recorded: RecordedRequest = {
        url,
        method: init.method,
        headers: { ...init.headers },
        aborted: init.signal?.aborted ?? false,
        ...(init.body !== undefined ? { body: init.body } : {}),
        ...(init.signal ? { signal: init.signal } : {}),
      };
      init.signal?.addEventListener('abort', () => (recorded.aborted = true), { once: true });
      requests.push(recorded);
      const next = queue.shift() ?? transport.fallback;
      if ('hang' in next) return untilAborted(init.signal);
      if ('error' in next) throw next.error;
      if ('hangBody' in next) {
        return fakeResponse(next.status, '', { hangBody: true, signal: init.signal });
      }
      const body = next.rawBody ?? (next.body === undefined ? '' : JSON.stringify(next.body));
      return fakeResponse(next.status, body, { failRead: next.failRead });
    },
  };
  return transport;
}
