// @vitest-environment node
import { beforeEach, describe, expect, it, vi } from 'vitest';
import type { KeyValueStorage } from './localStore';
import { MYDAY_KEY } from './myDay';
import { queueKey } from './offlineQueue';
import type { StoredToken } from './records';
import { httpError, noTokenError, timeoutError } from './serviceError';
import {
  classifyFailure,
  clearWorkspaceData,
  createSessionHolder,
  isSessionValid,
  quickAddSession,
  resetUserIdSuppliers,
  SAVE_FAILED,
  userIdSupplier,
  type SessionDeps,
  type SessionHolder,
} from './session';
import type { Invoke } from './shell/shell';
import { REQUEST_TIMEOUT_MS, type SignInResult } from './signIn';
import { cacheKey, cacheStampKey } from './taskCache';
import { createFakeTransport } from './testing/fakeTransport';
import { memoryStorage } from './testing/memoryStorage';

const NOW = 1_750_000_000_000;

const token = (over: Partial<StoredToken> = {}): StoredToken => ({
  access_token: 'at-1',
  expires_at: NOW + 3_600_000,
  org_id: 'org_1',
  org_name: 'Northwind',
  user_id: 'usr_1',
  email: 'dana@example.test',
  client_id: 'cid',
  ...over,
});

describe('session validity', () => {
  it.each([
    [null, false],
    [token({ expires_at: NOW + 240_000 }), false],
    [token({ expires_at: NOW + 300_000 }), false],
    [token({ expires_at: NOW + 300_001 }), true],
  ])('%o is valid: %s', (record, want) => {
    expect(isSessionValid(record, NOW)).toBe(want);
  });
});

describe('failure classification', () => {
  it.each<[string, unknown, string | null, string | undefined]>([
    ['401 without text', httpError(401, ''), 'reauth', 'Request failed (HTTP 401)'],
    ['missing token', noTokenError(), 'reauth', 'Not signed in.'],
    [
      'expired token code',
      httpError(403, '{"code":"OAUTH_TOKEN_EXPIRED","error":"Token expired"}'),
      'reauth',
      'Token expired',
    ],
    ['scope denied', { status: 403, code: 'SCOPE_DENIED', message: '' }, 'reauth', undefined],
    [
      'suspended workspace',
      httpError(403, '{"code":"ORG_SUSPENDED","error":"Suspended by admin"}'),
      'suspended',
      'Suspended by admin',
    ],
    ['402 without code', { status: 402, code: null, message: '' }, 'suspended', undefined],
    ['402 with a code', httpError(402, '{"code":"aiQuotaExceeded"}'), null, undefined],
    [
      'deactivated membership',
      httpError(403, '{"code":"MEMBERSHIP_DEACTIVATED"}'),
      'deactivated',
      'Request failed (HTTP 403)',
    ],
    ['deleted workspace', httpError(410, ''), 'gone', 'Request failed (HTTP 410)'],
    ['ORG_DELETED code', { status: 404, code: 'ORG_DELETED', message: '' }, 'gone', undefined],
    ['500', httpError(500, ''), null, undefined],
    ['time-out', timeoutError(), null, undefined],
    ['transport failure', new TypeError('Load failed'), null, undefined],
  ])('%s', (_, failure, kind, message) => {
    const got = classifyFailure(failure, 'org_1');
    if (kind === null) {
      expect(got).toBeNull();
      return;
    }
    const fallback = {
      reauth: 'Your session expired. Sign in again to continue.',
      suspended: 'This workspace is suspended.',
      deactivated: 'Your access to this workspace has been deactivated.',
      gone: 'This workspace no longer exists.',
    }[kind]!;
    expect(got).toEqual({ kind, orgId: 'org_1', message: message ?? fallback });
  });
});

describe('local data', () => {
  it('clears the workspace cache, queue, pins and queries; other workspaces keep theirs', () => {
    const storage = memoryStorage({
      [cacheKey('org_1')]: '{}',
      [cacheStampKey('org_1')]: '5',
      [queueKey('org_1')]: '[]',
      [MYDAY_KEY]: '{}',
      [cacheKey('org_2')]: '{}',
    });
    const clearQueries = vi.fn(() => {
      throw new Error('ignored');
    });
    clearWorkspaceData('org_1', storage, clearQueries);
    expect(clearQueries).toHaveBeenCalled();
    expect([...storage.data.keys()]).toEqual([cacheKey('org_2')]);
  });
});

interface Shell {
  invoke: Invoke;
  calls: string[];
  store: Map<string, StoredToken>;
  active: string | null;
  fail: Set<string>;
}

function fakeShell(): Shell {
  const shell: Shell = {
    calls: [],
    store: new Map(),
    active: null,
    fail: new Set(),
    invoke: (async (command: string, args: Record<string, unknown> = {}) => {
      shell.calls.push(command);
      if (shell.fail.has(command)) throw `Could not ${command}: keyring locked`;
      switch (command) {
        case 'get_active_org':
          return shell.active;
        case 'load_token':
          return shell.store.get(args.orgId as string) ?? null;
        case 'save_token': {
          const t = args.token as StoredToken;
          shell.store.set(t.org_id, t);
          return null;
        }
        case 'clear_token':
          shell.store.delete(args.orgId as string);
          return null;
        case 'set_active_org':
          shell.active = args.orgId as string;
          return null;
        case 'clear_active_org':
          shell.active = null;
          return null;
        default:
          return null;
      }
    }) as Invoke,
  };
  return shell;
}

function holderWith(
  shell: Shell,
  runFlow: SessionDeps['runFlow'] = vi.fn(),
  storage: KeyValueStorage | null = null,
) {
  const cleared: string[] = [];
  const errors: unknown[][] = [];
  const cancelFlow = vi.fn(async () => {});
  const holder = createSessionHolder({
    invoke: shell.invoke,
    runFlow,
    cancelFlow,
    clearLocalData: (orgId) => {
      cleared.push(orgId);
      return clearWorkspaceData(orgId, storage);
    },
    now: () => NOW,
    log: { debug: () => {}, error: (...args) => errors.push(args) },
  });
  return { holder, cleared, errors, cancelFlow };
}

describe('session holder', () => {
  let shell: Shell;
  beforeEach(() => {
    shell = fakeShell();
  });

  it.each<[string, () => void, object, string[]]>([
    ['no active workspace', () => {}, { status: 'signed-out' }, []],
    [
      'a valid record',
      () => {
        shell.active = 'org_1';
        shell.store.set('org_1', token());
      },
      { status: 'signed-in', token: token() },
      [],
    ],
    [
      'a record four minutes from expiry',
      () => {
        shell.active = 'org_1';
        shell.store.set('org_1', token({ expires_at: NOW + 240_000 }));
      },
      { status: 'signed-out' },
      ['org_1'],
    ],
    [
      'no record',
      () => {
        shell.active = 'org_1';
      },
      { status: 'signed-out' },
      ['org_1'],
    ],
    [
      'a failing keyring',
      () => {
        shell.active = 'org_1';
        shell.fail.add('load_token');
      },
      { status: 'signed-out', error: 'Could not load_token: keyring locked' },
      [],
    ],
  ])('restores with %s', async (_, arrange, want, clearedWant) => {
    arrange();
    const { holder, cleared } = holderWith(shell);
    expect(holder.getState()).toEqual({ status: 'loading' });
    await holder.restore();
    expect(holder.getState()).toEqual(want);
    expect(cleared).toEqual(clearedWant);
    // An expired record and the active workspace are left as they are.
    expect(shell.calls).not.toContain('clear_token');
  });

  it('drops the restore result when discarded first', async () => {
    shell.active = 'org_1';
    shell.store.set('org_1', token());
    const { holder } = holderWith(shell);
    const restoring = holder.restore();
    holder.dispose();
    await restoring;
    expect(holder.getState()).toEqual({ status: 'loading' });
  });

  it('signs in, reading the saved record back', async () => {
    const flow = vi.fn(async (): Promise<SignInResult> => {
      shell.store.set('org_1', token());
      return { orgId: 'org_1', orgName: 'Northwind', email: '' };
    });
    const { holder } = holderWith(shell, flow);
    const states: string[] = [];
    holder.subscribe(() => states.push(holder.getState().status));
    await holder.signUp();
    expect(flow).toHaveBeenCalledWith('signup');
    expect(states).toEqual(['signing-in', 'signed-in']);
    expect(holder.getState()).toEqual({ status: 'signed-in', token: token() });
  });

  it.each<[string, () => Promise<SignInResult>, object, boolean]>([
    [
      'a flow error',
      async () => Promise.reject(new Error('  Sign-in failed a security check (state mismatch). ')),
      { status: 'signed-out', error: 'Sign-in failed a security check (state mismatch).' },
      true,
    ],
    [
      'a cancellation',
      async () => Promise.reject('Could not await the redirect: SIGN_IN_CANCELLED'),
      { status: 'signed-out' },
      false,
    ],
    [
      'a record that does not read back',
      async () => ({ orgId: 'org_1', orgName: '', email: '' }),
      { status: 'signed-out', error: SAVE_FAILED },
      true,
    ],
    [
      'an empty error',
      async () => Promise.reject(new Error('')),
      { status: 'signed-out', error: 'Something went wrong. Please try again.' },
      true,
    ],
  ])('ends a sign-in with %s', async (_, flow, want, logged) => {
    const { holder, errors } = holderWith(shell, flow);
    await holder.signIn();
    expect(holder.getState()).toEqual(want);
    expect(errors.some((e) => e[0] === '[brevora] signin (ui) failed:')).toBe(logged);
  });

  it('cancels at once, and a late end of the cancelled flow changes nothing', async () => {
    let finish: (v: SignInResult) => void = () => {};
    const flow = () => new Promise<SignInResult>((resolve) => (finish = resolve));
    const { holder, cancelFlow } = holderWith(shell, flow);
    const signingIn = holder.signIn();
    expect(holder.getState()).toEqual({ status: 'signing-in' });
    holder.cancelSignIn();
    expect(holder.getState()).toEqual({ status: 'signed-out' });
    expect(cancelFlow).toHaveBeenCalled();
    shell.store.set('org_1', token());
    finish({ orgId: 'org_1', orgName: '', email: '' });
    await signingIn;
    expect(holder.getState()).toEqual({ status: 'signed-out' });
  });

  it('signs out: clears the record, the active workspace and the local data', async () => {
    shell.active = 'org_1';
    shell.store.set('org_1', token());
    shell.store.set('org_2', token({ org_id: 'org_2' }));
    const { holder, cleared } = holderWith(shell);
    await holder.restore();
    await holder.signOut('org_1');
    expect(holder.getState()).toEqual({ status: 'signed-out' });
    expect([...shell.store.keys()]).toEqual(['org_2']);
    expect(shell.active).toBeNull();
    expect(cleared).toEqual(['org_1']);
  });

  it.each<[string, 'reauth' | 'gone' | 'suspended' | 'deactivated', object, boolean]>([
    ['reauth', 'reauth', { status: 'signed-out', error: 'Request failed (HTTP 401)' }, true],
    ['gone', 'gone', { status: 'signed-out', error: 'Request failed (HTTP 401)' }, true],
    ['suspended', 'suspended', { status: 'signed-in', token: token() }, false],
    ['deactivated', 'deactivated', { status: 'signed-in', token: token() }, false],
  ])('applies a %s failure', async (_, kind, want, ends) => {
    shell.active = 'org_1';
    shell.store.set('org_1', token());
    const { holder, cleared } = holderWith(shell);
    await holder.restore();
    const failure = { kind, orgId: 'org_1', message: 'Request failed (HTTP 401)' };
    await holder.applyAuthFailure(failure);
    expect(holder.getState()).toEqual(ends ? want : { ...want, notice: failure });
    expect(shell.store.has('org_1')).toBe(!ends);
    expect(cleared).toEqual(ends ? ['org_1'] : []);
  });

  it.each<[string, number, (holder: SessionHolder) => Promise<void>, string | undefined]>([
    [
      'a reauth failure',
      2,
      (holder) =>
        holder.applyAuthFailure({
          kind: 'reauth',
          orgId: 'org_1',
          message: 'Request failed (HTTP 401)',
        }),
      'Request failed (HTTP 401). 2 changes saved offline were not sent and have been discarded.',
    ],
    [
      'a gone failure',
      1,
      (holder) =>
        holder.applyAuthFailure({
          kind: 'gone',
          orgId: 'org_1',
          message: 'This workspace no longer exists.',
        }),
      'This workspace no longer exists. 1 change saved offline was not sent and has been discarded.',
    ],
    [
      'an expired restore',
      3,
      async (holder) => {
        shell.store.set('org_1', token({ expires_at: NOW + 240_000 }));
        await holder.restore();
      },
      'Your session expired. Sign in again to continue. 3 changes saved offline were not sent and have been discarded.',
    ],
    [
      'an expired restore with nothing queued',
      0,
      async (holder) => {
        shell.store.set('org_1', token({ expires_at: NOW + 240_000 }));
        await holder.restore();
      },
      undefined,
    ],
    ['a sign-out the user chose', 2, (holder) => holder.signOut('org_1'), undefined],
  ])(
    'clears the queue on %s and says how many changes it discarded',
    async (_, queued, end, error) => {
      shell.active = 'org_1';
      shell.store.set('org_1', token());
      const ops = Array.from({ length: queued }, (__, i) => ({
        taskId: `t${i}`,
        kind: 'status',
        value: 'DONE',
        at: i,
      }));
      const storage = memoryStorage(queued ? { [queueKey('org_1')]: JSON.stringify(ops) } : {});
      const { holder } = holderWith(shell, vi.fn(), storage);
      await holder.restore();
      await end(holder);
      expect(holder.getState()).toEqual(
        error === undefined ? { status: 'signed-out' } : { status: 'signed-out', error },
      );
      expect(storage.data.has(queueKey('org_1'))).toBe(false);
    },
  );

  it('ignores a notice while signed out, and a failure of another workspace', async () => {
    const { holder } = holderWith(shell);
    await holder.restore();
    await holder.applyAuthFailure({ kind: 'suspended', orgId: 'org_1', message: 'x' });
    expect(holder.getState()).toEqual({ status: 'signed-out' });

    shell.active = 'org_1';
    shell.store.set('org_1', token());
    await holder.restore();
    await holder.applyAuthFailure({ kind: 'reauth', orgId: 'org_9', message: 'x' });
    expect(holder.getState()).toEqual({ status: 'signed-in', token: token() });
  });

  it.each<[string, 'reauth' | 'gone']>([
    ['reauth', 'reauth'],
    ['gone', 'gone'],
  ])('clears nothing on a late %s failure while signed out or signing in', async (_, kind) => {
    shell.store.set('org_1', token());
    let finish: (result: SignInResult) => void = () => {};
    const { holder, cleared } = holderWith(
      shell,
      () => new Promise<SignInResult>((resolve) => (finish = resolve)),
    );
    await holder.restore();
    const failure = { kind, orgId: 'org_1', message: 'Request failed (HTTP 401)' };
    await holder.applyAuthFailure(failure);
    expect(holder.getState()).toEqual({ status: 'signed-out' });

    const signingIn = holder.signIn();
    await holder.applyAuthFailure(failure);
    shell.active = 'org_1';
    finish({ orgId: 'org_1' } as SignInResult);
    await signingIn;
    expect(holder.getState()).toEqual({ status: 'signed-in', token: token() });
    expect(shell.store.has('org_1')).toBe(true);
    expect(cleared).toEqual([]);
  });
});

describe('quick-add session', () => {
  it('reads the active record without a validity check', async () => {
    const shell = fakeShell();
    expect(await quickAddSession(shell.invoke)).toBeNull();
    shell.active = 'org_1';
    shell.store.set('org_1', token({ expires_at: 0 }));
    expect(await quickAddSession(shell.invoke)).toEqual(token({ expires_at: 0 }));
  });
});

describe('user-id supplier', () => {
  beforeEach(() => resetUserIdSuppliers());

  it('returns a known id without a request', async () => {
    const transport = createFakeTransport();
    const shell = fakeShell();
    const get = userIdSupplier(token(), {
      invoke: shell.invoke,
      fetchImpl: transport.fetch,
      apiBaseUrl: 'https://svc.test/api',
    });
    expect(await get()).toBe('usr_1');
    expect(transport.requests).toHaveLength(0);
  });

  it('looks the id up once per token, shares the lookup and persists it', async () => {
    const transport = createFakeTransport();
    const shell = fakeShell();
    const deps = {
      invoke: shell.invoke,
      fetchImpl: transport.fetch,
      apiBaseUrl: 'https://svc.test/api',
    };
    const session = token({ user_id: '' });
    shell.store.set('org_1', session);
    transport.answer({ status: 200, body: { id: 'org_1', currentUser: { id: 'usr_7' } } });
    const get = userIdSupplier(session, deps);
    expect(await Promise.all([get(), get()])).toEqual(['usr_7', 'usr_7']);
    expect(transport.requests).toHaveLength(1);
    expect(transport.requests[0]!.headers).toEqual({ Authorization: 'Bearer at-1' });
    expect(shell.store.get('org_1')!.user_id).toBe('usr_7');
    expect(userIdSupplier(session, deps)).toBe(get);

    // A new token gets a new supplier; a record saved under another token is not rewritten.
    const renewed = token({ user_id: '', access_token: 'at-2' });
    transport.answer({ status: 500, body: {} });
    const again = userIdSupplier(renewed, deps);
    expect(again).not.toBe(get);
    expect(await again()).toBeNull();
    expect(await again()).toBeNull();
    expect(transport.requests).toHaveLength(2);

    shell.store.set('org_1', token({ user_id: '', access_token: 'at-other' }));
    resetUserIdSuppliers();
    transport.answer({ status: 200, body: { currentUser: { id: 'usr_8' } } });
    expect(await userIdSupplier(renewed, deps)()).toBe('usr_8');
    expect(shell.store.get('org_1')!.user_id).toBe('');
  });

  it('gives up on a lookup that never answers after the sign-in time-out', async () => {
    vi.useFakeTimers();
    try {
      const transport = createFakeTransport();
      transport.answer({ hang: true });
      const get = userIdSupplier(token({ user_id: '' }), {
        invoke: fakeShell().invoke,
        fetchImpl: transport.fetch,
        apiBaseUrl: 'https://svc.test/api',
      });
      const result = get();
      await vi.advanceTimersByTimeAsync(REQUEST_TIMEOUT_MS);
      expect(await result).toBeNull();
      expect(transport.requests[0]!.aborted).toBe(true);
    } finally {
      vi.useRealTimers();
    }
  });
});
