// The one error record every failed service request throws, its normalised reading, and the
// sentence shown to the user for any failure.

import { asRecord, isRecord } from './json';

/** What every failed request throws: a plain record, not an exception class. */
export interface ServiceError {
  /** The HTTP status; 401 for a missing token; 0 for a time-out. */
  status: number;
  code: string | null;
  message: string;
  /** The parsed error body, or null when it was not JSON; absent on client-made errors. */
  data?: unknown;
}

export const NO_TOKEN = 'NO_TOKEN';
export const TIMEOUT = 'TIMEOUT';

export function noTokenError(): ServiceError {
  return { status: 401, code: NO_TOKEN, message: 'Not signed in.' };
}

export function timeoutError(): ServiceError {
  return {
    status: 0,
    code: TIMEOUT,
    message: 'The request timed out. Please check your connection and try again.',
  };
}

/** The error for a non-2xx answer, from its status and its body text. */
export function httpError(status: number, bodyText: string): ServiceError {
  let data: unknown = null;
  try {
    data = bodyText === '' ? null : JSON.parse(bodyText);
  } catch {
    data = null;
  }
  const body = asRecord(data);
  return {
    status,
    code: typeof body.code === 'string' ? body.code : null,
    message: typeof body.error === 'string' ? body.error : `Request failed (HTTP ${status})`,
    data,
  };
}

/** True for a record shaped like a ServiceError. */
export function isServiceError(value: unknown): value is ServiceError {
  return (
    isRecord(value) &&
    typeof value.status === 'number' &&
    typeof value.message === 'string' &&
    (value.code === null || typeof value.code === 'string')
  );
}

/** What the wording and classification read from any thrown value. */
export interface NormalizedFailure {
  status: number;
  code: string | null;
  message: string | null;
}

const nonEmpty = (value: unknown): string | null =>
  typeof value === 'string' && value !== '' ? value : null;

export function normalizeFailure(failure: unknown): NormalizedFailure {
  if (typeof failure === 'string') return { status: 0, code: null, message: nonEmpty(failure) };
  if (typeof failure !== 'object' || failure === null) {
    return { status: 0, code: null, message: null };
  }
  const r = failure as Record<string, unknown>;
  const data = asRecord(r.data);
  return {
    status: typeof r.status === 'number' && Number.isFinite(r.status) ? r.status : 0,
    code: nonEmpty(r.code) ?? nonEmpty(data.code),
    message: nonEmpty(data.error) ?? nonEmpty(data.message) ?? nonEmpty(r.message),
  };
}

/**
 * The sentence shown to the user for a failure. `action` is the view's verb phrase, such as
 * "save that change"; the first matching rule wins.
 */
export function failureMessage(failure: unknown, action: string): string {
  const { status, code, message } = normalizeFailure(failure);
  if (status === 0 && code === null) {
    return 'Connection error. Please check your network and try again.';
  }
  if (status === 401 || code === 'OAUTH_TOKEN_EXPIRED') {
    return 'Your session expired. Sign in again to continue.';
  }
  if (code === 'SCOPE_DENIED' || code === 'PAT_DENIED') {
    return message ?? `This app is not allowed to ${action}.`;
  }
  if (status === 403) return message ?? `You do not have permission to ${action}.`;
  if (status === 402) {
    return code === 'aiQuotaExceeded' && message
      ? message
      : 'This feature requires a plan upgrade.';
  }
  if (status === 404) return 'That item was not found. It may have been deleted or moved.';
  if (status === 409) return message ?? `Could not ${action}. A conflicting item already exists.`;
  if (status === 413 || status === 415) return message ?? 'That file could not be uploaded.';
  if (status === 400)
    return message ?? `Could not ${action}. Please check your input and try again.`;
  if (status >= 500) return 'Something went wrong on the server. Please try again in a moment.';
  return message ?? `Failed to ${action}. Please try again.`;
}
