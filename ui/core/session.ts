// The session of the active workspace: restoring it at start, its validity, clearing a
// workspace's local data, the classification of authentication failures, the user-id supplier,
// and the holder of the authentication state the app root renders.

import { asRecord, isRecord } from './json';
import { removeItem, type KeyValueStorage } from './localStore';
import { MYDAY_KEY } from './myDay';
import { queueKey, readQueue } from './offlineQueue';
import type { StoredToken } from './records';
import type { FetchImpl } from './restClient';
import { normalizeFailure } from './serviceError';
import type { Invoke } from './shell/shell';
import { fetchCurrentOrganization } from './serviceClient';
import {
  clearSignInInProgress,
  REQUEST_TIMEOUT_MS,
  errorText,
  SIGN_IN_CANCELLED,
  type Logger,
  type SignInMode,
  type SignInResult,
} from './signIn';
import { cacheKey, cacheStampKey } from './taskCache';

export const EXPIRY_MARGIN_MS = 300_000;
const LOG = '[brevora]';

export type AuthFailureKind = 'reauth' | 'suspended' | 'deactivated' | 'gone';

export interface AuthFailure {
  kind: AuthFailureKind;
  orgId: string;
  message: string;
}

export type SessionState =
  | { status: 'loading' }
  | { status: 'signed-out'; error?: string }
  | { status: 'signing-in' }
  | { status: 'signed-in'; token: StoredToken; notice?: AuthFailure };

export const SAVE_FAILED = 'Signed in, but the session could not be saved.';
export const SESSION_EXPIRED = 'Your session expired. Sign in again to continue.';

/** What a cleared workspace's sign-out message adds about queued changes it discarded. */
export function unsentChangesText(count: number): string {
  if (count <= 0) return '';
  return count === 1
    ? '1 change saved offline was not sent and has been discarded.'
    : `${count} changes saved offline were not sent and have been discarded.`;
}

/** The message with the word on discarded changes after it; none when both are empty. */
function withUnsent(message: string | undefined, unsent: number): string | undefined {
  const extra = unsentChangesText(unsent);
  if (!extra) return message;
  if (!message) return extra;
  return `${message}${/[.!?]$/.test(message) ? ' ' : '. '}${extra}`;
}

/** True when a record exists and it is more than five minutes from its expiry. */
export function isSessionValid(token: StoredToken | null | undefined, now: number): boolean {
  return (
    !!token && typeof token.expires_at === 'number' && token.expires_at - EXPIRY_MARGIN_MS > now
  );
}

const REAUTH_CODES = [
  'OAUTH_TOKEN_EXPIRED',
  'IDLE_TIMEOUT',
  'TOKEN_ORG_MEMBERSHIP_REVOKED',
  'SCOPE_DENIED',
];

/** The authentication failure a request's failure stands for, or null; first match wins. */
export function classifyFailure(failure: unknown, orgId: string): AuthFailure | null {
  const { status, code, message } = normalizeFailure(failure);
  const make = (kind: AuthFailureKind, fallback: string): AuthFailure => ({
    kind,
    orgId,
    message: message ?? fallback,
  });
  if (status === 401 || (code !== null && REAUTH_CODES.includes(code))) {
    return make('reauth', SESSION_EXPIRED);
  }
  if (code === 'ORG_SUSPENDED' || (status === 402 && code === null)) {
    return make('suspended', 'This workspace is suspended.');
  }
  if (code === 'MEMBERSHIP_DEACTIVATED') {
    return make('deactivated', 'Your access to this workspace has been deactivated.');
  }
  if (code === 'ORG_DELETED' || status === 410) {
    return make('gone', 'This workspace no longer exists.');
  }
  return null;
}

const clearedListeners = new Set<(orgId: string) => void>();

/** Called whenever a workspace's local data is cleared; returns the function that stops it. */
export function onWorkspaceCleared(listener: (orgId: string) => void): () => void {
  clearedListeners.add(listener);
  return () => clearedListeners.delete(listener);
}

/**
 * Clears a workspace's local data: every cached query, its task cache and offline queue, and
 * the My Day pins. Each step ignores its own failure. Returns how many queued changes it
 * discarded unsent.
 */
export function clearWorkspaceData(
  orgId: string,
  storage: KeyValueStorage | null,
  clearQueries?: () => void,
): number {
  const unsent = readQueue(storage, orgId).length;
  // Work still running for this workspace (a fetch, a replay) must not write its keys back.
  for (const listener of [...clearedListeners]) {
    try {
      listener(orgId);
    } catch {
      // A listener's failure does not stop the clearing.
    }
  }
  try {
    clearQueries?.();
  } catch {
    // The cache goes with the window anyway.
  }
  removeItem(storage, cacheKey(orgId));
  removeItem(storage, cacheStampKey(orgId));
  removeItem(storage, queueKey(orgId));
  removeItem(storage, MYDAY_KEY);
  return unsent;
}

/** The quick-add window's session: the active workspace's record, without a validity check. */
export async function quickAddSession(invoke: Invoke): Promise<StoredToken | null> {
  const orgId = await invoke<string | null>('get_active_org');
  if (!orgId) return null;
  return (await invoke<StoredToken | null>('load_token', { orgId })) ?? null;
}

// ---- the user-id supplier -------------------------------------------------------------------

export interface UserIdDeps {
  invoke: Invoke;
  fetchImpl: FetchImpl;
  apiBaseUrl: string;
}

interface Supplier {
  token: string;
  get: () => Promise<string | null>;
}

const suppliers = new Map<string, Supplier>();

/** Forgets every supplier (tests; a new window starts empty anyway). */
export function resetUserIdSuppliers(): void {
  suppliers.clear();
}

async function lookUpUserId(deps: UserIdDeps, token: string): Promise<string | null> {
  const controller = new AbortController();
  const timer = setTimeout(() => controller.abort(), REQUEST_TIMEOUT_MS);
  try {
    const response = await fetchCurrentOrganization(
      deps.apiBaseUrl,
      token,
      deps.fetchImpl,
      controller.signal,
    );
    if (response.status < 200 || response.status > 299) return null;
    const body = asRecord(JSON.parse(await response.text()) as unknown);
    const id = asRecord(body.currentUser).id;
    return typeof id === 'string' && id !== '' ? id : null;
  } catch {
    return null;
  } finally {
    clearTimeout(timer);
  }
}

/**
 * The function the session's client asks for the user's id. One per workspace, remade when the
 * access token changes; the lookup runs at most once per token and its result is kept.
 */
export function userIdSupplier(
  session: StoredToken,
  deps: UserIdDeps,
): () => Promise<string | null> {
  const existing = suppliers.get(session.org_id);
  if (existing && existing.token === session.access_token) return existing.get;

  const token = session.access_token;
  const orgId = session.org_id;
  let lookup: Promise<string | null> | null = null;
  const get = async (): Promise<string | null> => {
    if (session.user_id) return session.user_id;
    lookup ??= (async () => {
      const userId = await lookUpUserId(deps, token);
      if (userId) {
        try {
          const stored = await deps.invoke<StoredToken | null>('load_token', { orgId });
          if (stored && stored.access_token === token) {
            await deps.invoke('save_token', { token: { ...stored, user_id: userId } });
          }
        } catch {
          // Persisting is a convenience; the id still serves this session.
        }
      }
      return userId;
    })();
    return lookup;
  };
  suppliers.set(orgId, { token, get });
  return get;
}

// ---- the state holder -----------------------------------------------------------------------

export interface SessionDeps {
  invoke: Invoke;
  runFlow(mode: SignInMode): Promise<SignInResult>;
  /** Stops the listener and clears the in-progress flag; never fails. */
  cancelFlow(): Promise<void>;
  /** Clears a workspace's local data (see clearWorkspaceData); the changes it discarded. */
  clearLocalData(orgId: string): number | void;
  now(): number;
  log: Logger;
}

export interface SessionHolder {
  getState(): SessionState;
  subscribe(listener: () => void): () => void;
  /** Restores the active workspace's session; the state is `loading` until it ends. */
  restore(): Promise<void>;
  signIn(): Promise<void>;
  signUp(): Promise<void>;
  cancelSignIn(): void;
  signOut(orgId: string): Promise<void>;
  applyAuthFailure(failure: AuthFailure): Promise<void>;
  /** Drops the results of whatever is still running. */
  dispose(): void;
}

export function createSessionHolder(deps: SessionDeps): SessionHolder {
  let state: SessionState = { status: 'loading' };
  const listeners = new Set<() => void>();
  // Each action takes a new generation; a result that arrives for an older one is dropped, so
  // a cancelled flow finishing late cannot overwrite a newer attempt.
  let generation = 0;
  let disposed = false;

  const set = (next: SessionState) => {
    if (disposed) return;
    state = next;
    for (const listener of [...listeners]) listener();
  };

  const quietly = async (fn: () => Promise<unknown>) => {
    try {
      await fn();
    } catch {
      // Each clearing step ignores its own failure.
    }
  };

  /** Clears the workspace's local data; how many queued changes went with it. */
  function clearLocal(orgId: string): number {
    try {
      return deps.clearLocalData(orgId) ?? 0;
    } catch {
      // Best effort, like each clearing step.
      return 0;
    }
  }

  const signedOut = (error: string | undefined): SessionState =>
    error === undefined ? { status: 'signed-out' } : { status: 'signed-out', error };

  async function endSession(orgId: string, failure?: string) {
    generation += 1;
    await quietly(() => deps.invoke('clear_token', { orgId }));
    await quietly(() => deps.invoke('clear_active_org'));
    const unsent = clearLocal(orgId);
    // A sign-out the user chose says nothing; a forced one names what it discarded.
    set(signedOut(failure === undefined ? undefined : withUnsent(failure, unsent)));
  }

  async function run(mode: SignInMode) {
    const mine = ++generation;
    set({ status: 'signing-in' });
    try {
      const result = await deps.runFlow(mode);
      const token = await deps.invoke<StoredToken | null>('load_token', { orgId: result.orgId });
      if (!token) throw new Error(SAVE_FAILED);
      if (mine === generation) set({ status: 'signed-in', token });
    } catch (err) {
      if (mine !== generation) return;
      const text = errorText(err);
      if (text.includes(SIGN_IN_CANCELLED)) {
        set({ status: 'signed-out' });
        return;
      }
      deps.log.error(`${LOG} ${mode} (ui) failed:`, text);
      set({ status: 'signed-out', error: text });
    }
  }

  return {
    getState: () => state,
    subscribe(listener) {
      listeners.add(listener);
      return () => listeners.delete(listener);
    },

    async restore() {
      const mine = ++generation;
      set({ status: 'loading' });
      try {
        const orgId = await deps.invoke<string | null>('get_active_org');
        if (!orgId) {
          if (mine === generation) set({ status: 'signed-out' });
          return;
        }
        const token = await deps.invoke<StoredToken | null>('load_token', { orgId });
        if (mine !== generation) return;
        if (!isSessionValid(token, deps.now())) {
          const unsent = clearLocal(orgId);
          set(signedOut(unsent > 0 ? withUnsent(SESSION_EXPIRED, unsent) : undefined));
          return;
        }
        set({ status: 'signed-in', token: token as StoredToken });
      } catch (err) {
        if (mine !== generation) return;
        const text = errorText(err);
        deps.log.error(`${LOG} session restore failed:`, text);
        set({ status: 'signed-out', error: text });
      }
    },

    signIn: () => run('signin'),
    signUp: () => run('signup'),

    cancelSignIn() {
      generation += 1;
      set({ status: 'signed-out' });
      clearSignInInProgress();
      void deps.cancelFlow();
    },

    signOut: (orgId) => endSession(orgId),

    async applyAuthFailure(failure) {
      // Only the session it came from: a late failure must not end another workspace's session,
      // nor clear anything while signed out or while a sign-in runs.
      if (state.status !== 'signed-in' || state.token.org_id !== failure.orgId) return;
      if (failure.kind === 'reauth' || failure.kind === 'gone') {
        await endSession(failure.orgId, failure.message);
        return;
      }
      if (state.notice !== failure) set({ ...state, notice: failure });
    },

    dispose() {
      disposed = true;
      generation += 1;
      listeners.clear();
    },
  };
}

/** True for a value shaped like a stored session record. */
export function isStoredToken(value: unknown): value is StoredToken {
  return (
    isRecord(value) && typeof value.access_token === 'string' && typeof value.org_id === 'string'
  );
}
