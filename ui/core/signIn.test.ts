// @vitest-environment node
import { webcrypto } from 'node:crypto';
import { afterEach, beforeEach, describe, expect, it } from 'vitest';
import {
  authorizationUrl,
  base64Url,
  CLIENT_ID_KEY,
  clearSignInInProgress,
  codeFromRedirect,
  FAIL_COUNT_KEY,
  makePkce,
  MSG,
  runSignIn,
  signUpUrl,
  type SignInEnv,
} from './signIn';
import { createFakeTransport, type Answer, type FakeTransport } from './testing/fakeTransport';
import { memoryStorage, type MemoryStorage } from './testing/memoryStorage';

const SVC = 'https://svc.test';
const MCP = `${SVC}/mcp`;
const REDIRECT = 'http://127.0.0.1:5123/oauth/callback';
const NOW = 1_750_000_000_000;
const SECRET = 'at_secret_value';

const prm = (servers: unknown = [SVC]): Answer => ({
  status: 200,
  body: { resource: MCP, authorization_servers: servers },
});
const metadata = (over: Record<string, unknown> = {}): Answer => ({
  status: 200,
  body: {
    issuer: SVC,
    authorization_endpoint: `${SVC}/oauth/authorize`,
    token_endpoint: `${SVC}/oauth/token`,
    registration_endpoint: `${SVC}/oauth/register`,
    code_challenge_methods_supported: ['S256'],
    scopes_supported: ['tasks'],
    ...over,
  },
});
const registered = (over: Record<string, unknown> = {}): Answer => ({
  status: 201,
  body: { client_id: 'cid-1', scope: 'tasks', ...over },
});
const granted = (over: Record<string, unknown> = {}): Answer => ({
  status: 200,
  body: { access_token: SECRET, token_type: 'Bearer', expires_in: 3600, scope: 'tasks', ...over },
});
const workspace = (over: Record<string, unknown> = {}): Answer => ({
  status: 200,
  body: {
    id: 'org_1',
    name: 'Northwind',
    currentUser: { id: 'usr_1', email: 'dana@example.test' },
    ...over,
  },
});

interface Harness {
  env: SignInEnv;
  transport: FakeTransport;
  storage: MemoryStorage;
  calls: { command: string; args?: Record<string, unknown> }[];
  opened: string[];
  logs: unknown[][];
  /** What await_oauth_redirect answers, given the state sent. */
  redirect: (state: string) => Promise<string>;
  listener: () => Promise<unknown>;
}

function setup(): Harness {
  const transport = createFakeTransport();
  const storage = memoryStorage();
  const h: Harness = {
    transport,
    storage,
    calls: [],
    opened: [],
    logs: [],
    redirect: async (state) => `${REDIRECT}?code=code-1&state=${state}`,
    listener: async () => ({ redirectUri: REDIRECT, port: 5123 }),
    env: undefined as unknown as SignInEnv,
  };
  let counter = 0;
  h.env = {
    invoke: (async (command: string, args?: Record<string, unknown>) => {
      h.calls.push({ command, ...(args ? { args } : {}) });
      if (command === 'start_oauth_listener') return h.listener();
      if (command === 'await_oauth_redirect') {
        const opened = new URL(h.opened.at(-1) ?? 'http://x');
        const inner = opened.searchParams.get('redirect');
        const query = inner ? new URL(inner, SVC).searchParams : opened.searchParams;
        const state = query.get('state') ?? '';
        return h.redirect(state);
      }
      return null;
    }) as SignInEnv['invoke'],
    fetchImpl: transport.fetch,
    openUrl: async (url) => {
      h.opened.push(url);
    },
    storage,
    mcpUrl: MCP,
    webAppOrigin: `${SVC}/`,
    apiBaseUrl: `${SVC}/api`,
    clientName: 'Brevora Tasks (Linux)',
    randomBytes: (n) => Uint8Array.from({ length: n }, () => counter++ % 256),
    sha256: async (data) =>
      new Uint8Array(await webcrypto.subtle.digest('SHA-256', data as Uint8Array<ArrayBuffer>)),
    now: () => NOW,
    log: {
      debug: (...args) => h.logs.push(['debug', ...args]),
      error: (...args) => h.logs.push(['error', ...args]),
    },
  };
  return h;
}

const commands = (h: Harness) => h.calls.map((c) => c.command);

let h: Harness;
beforeEach(() => {
  clearSignInInProgress();
  h = setup();
});
afterEach(() => clearSignInInProgress());

describe('PKCE and the authorization URL', () => {
  it('makes a 43-character verifier, its S256 challenge and a 22-character state', async () => {
    const pkce = await makePkce(h.env);
    expect(pkce.verifier).toMatch(/^[A-Za-z0-9_-]{43}$/);
    expect(pkce.state).toMatch(/^[A-Za-z0-9_-]{22}$/);
    const digest = await webcrypto.subtle.digest(
      'SHA-256',
      new TextEncoder().encode(pkce.verifier),
    );
    expect(pkce.challenge).toBe(base64Url(new Uint8Array(digest)));
  });

  it('sets the parameters in order', () => {
    const url = authorizationUrl(`${SVC}/oauth/authorize`, {
      clientId: 'c',
      redirectUri: REDIRECT,
      state: 's',
      challenge: 'ch',
      resource: MCP,
    });
    expect([...url.searchParams.keys()]).toEqual([
      'response_type',
      'client_id',
      'redirect_uri',
      'scope',
      'state',
      'code_challenge',
      'code_challenge_method',
      'resource',
    ]);
    expect(url.searchParams.get('code_challenge_method')).toBe('S256');
    expect(url.searchParams.get('scope')).toBe('tasks');
  });

  it.each([
    ['?a=1', `${SVC}/register?redirect=${encodeURIComponent('/oauth/authorize?a=1')}`],
    ['?u=http://evil', MSG.signUpLink],
    ['?p=a\\b', MSG.signUpLink],
  ])('builds the sign-up link for %s', (query, want) => {
    let got: string;
    try {
      got = signUpUrl(`${SVC}//`, query);
    } catch (err) {
      got = (err as Error).message;
    }
    expect(got).toBe(want);
  });
});

describe('the redirect the browser comes back with', () => {
  const URL_ = 'http://127.0.0.1:5123/oauth/callback';
  it.each<[string, string, string]>([
    ["a code with this attempt's state", '?code=c1&state=S', 'c1'],
    ['a service error with this state', '?error=access_denied&state=S', 'access_denied'],
    [
      'a described service error with this state',
      '?error=access_denied&error_description=Denied.&state=S',
      'Denied.',
    ],
    ['an error without a state', '?error=x&error_description=Phone+us', MSG.stateMismatch],
    [
      'an error with another state',
      '?error=x&error_description=Phone+us&state=T',
      MSG.stateMismatch,
    ],
    ['an error with an empty state', '?error=x&state=', MSG.stateMismatch],
    ['a code with another state', '?code=c1&state=T', MSG.stateMismatch],
    ['no code', '?state=S', MSG.noCode],
    ['an empty code', '?code=&state=S', MSG.noCode],
  ])('%s', (_, query, want) => {
    const read = () => codeFromRedirect(`${URL_}${query}`, 'S');
    if (want === 'c1') expect(read()).toBe('c1');
    else expect(read).toThrow(want);
  });

  it('reads an answer that is not a URL as a failed security check', () => {
    expect(() => codeFromRedirect('not a url', 'S')).toThrow(MSG.stateMismatch);
    expect(() => codeFromRedirect(null, 'S')).toThrow(MSG.stateMismatch);
  });
});

describe('sign-in flow', () => {
  it('runs every step, saves the session and keeps the token out of logs and storage', async () => {
    h.storage.setItem(FAIL_COUNT_KEY, '1');
    h.transport.answer(prm(), metadata(), registered(), granted(), workspace());
    const result = await runSignIn('signin', h.env);

    expect(result).toEqual({ orgId: 'org_1', orgName: 'Northwind', email: 'dana@example.test' });
    const urls = h.transport.requests.map((r) => `${r.method} ${r.url}`);
    expect(urls).toEqual([
      `GET ${SVC}/.well-known/oauth-protected-resource`,
      `GET ${SVC}/.well-known/oauth-authorization-server`,
      `POST ${SVC}/oauth/register`,
      `POST ${SVC}/oauth/token`,
      `GET ${SVC}/api/organizations/current`,
    ]);
    expect(h.transport.bodyOf(2)).toEqual({
      client_name: 'Brevora Tasks (Linux)',
      redirect_uris: [REDIRECT],
      token_endpoint_auth_method: 'none',
      grant_types: ['authorization_code'],
      response_types: ['code'],
      scope: 'tasks',
    });
    const form = new URLSearchParams(h.transport.requests[3]!.body as string);
    expect([...form.keys()]).toEqual([
      'grant_type',
      'code',
      'redirect_uri',
      'client_id',
      'code_verifier',
      'resource',
    ]);
    expect(form.get('code')).toBe('code-1');
    expect(form.get('resource')).toBe(MCP);
    expect(h.transport.requests[3]!.headers['Content-Type']).toBe(
      'application/x-www-form-urlencoded',
    );
    expect(h.transport.requests[4]!.headers).toEqual({ Authorization: `Bearer ${SECRET}` });

    const opened = new URL(h.opened[0]!);
    expect(opened.origin + opened.pathname).toBe(`${SVC}/oauth/authorize`);
    expect(opened.searchParams.get('client_id')).toBe('cid-1');
    expect(opened.searchParams.get('resource')).toBe(MCP);
    expect(commands(h)).toEqual([
      'start_oauth_listener',
      'await_oauth_redirect',
      'save_token',
      'set_active_org',
    ]);
    // The listener turns away callbacks of any other state and keeps waiting for this one.
    expect(h.calls[1]!.args).toEqual({ state: opened.searchParams.get('state') });
    expect(h.calls[2]!.args).toEqual({
      token: {
        access_token: SECRET,
        expires_at: NOW + 3_600_000,
        org_id: 'org_1',
        org_name: 'Northwind',
        user_id: 'usr_1',
        email: 'dana@example.test',
        client_id: 'cid-1',
      },
    });
    expect(h.calls[3]!.args).toEqual({ orgId: 'org_1' });
    expect(h.storage.data.get(CLIENT_ID_KEY)).toBe('cid-1');
    expect(h.storage.data.has(FAIL_COUNT_KEY)).toBe(false);

    const lines = h.logs.map((l) => l.map(String).join(' '));
    expect(lines.filter((l) => l.startsWith('debug [brevora] oauth'))).toHaveLength(8);
    expect(lines.join('\n')).not.toContain(SECRET);
    expect([...h.storage.data.values()].join('\n')).not.toContain(SECRET);
  });

  it('reuses a cached client id and opens the sign-up page in sign-up mode', async () => {
    h.storage.setItem(CLIENT_ID_KEY, 'cached');
    h.transport.answer(prm(), metadata(), granted(), workspace());
    await runSignIn('signup', h.env);
    expect(h.transport.requests.map((r) => r.url)).not.toContain(`${SVC}/oauth/register`);
    const opened = h.opened[0]!;
    expect(
      opened.startsWith(`${SVC}/register?redirect=%2Foauth%2Fauthorize%3Fresponse_type%3Dcode`),
    ).toBe(true);
    const inner = new URL(decodeURIComponent(opened.split('redirect=')[1]!), SVC);
    expect(inner.searchParams.get('client_id')).toBe('cached');
  });

  it('falls back to the resource origin when the protected-resource document fails', async () => {
    h.transport.answer(
      { error: new Error('offline') },
      metadata(),
      registered(),
      granted(),
      workspace(),
    );
    await runSignIn('signin', h.env);
    expect(h.transport.requests[1]!.url).toBe(`${SVC}/.well-known/oauth-authorization-server`);
  });

  it('gives a 90-day session when the token answer has no numeric lifetime', async () => {
    h.transport.answer(
      prm(),
      metadata(),
      registered(),
      granted({ expires_in: '3600' }),
      workspace(),
    );
    await runSignIn('signin', h.env);
    const saved = h.calls.find((c) => c.command === 'save_token')!.args!.token as {
      expires_at: number;
    };
    expect(saved.expires_at).toBe(NOW + 7_776_000_000);
  });

  it('defaults a nameless workspace to "Brevora" and a missing user to empty', async () => {
    h.transport.answer(prm(), metadata(), registered(), granted(), {
      status: 200,
      body: { id: 'org_9' },
    });
    expect(await runSignIn('signin', h.env)).toEqual({
      orgId: 'org_9',
      orgName: 'Brevora',
      email: '',
    });
  });

  // Failures before the listener starts touch neither the listener nor the cache.
  it.each<[string, Answer[], string]>([
    [
      'an authorization server on another origin',
      [prm(['https://evil.test/']), metadata({ issuer: 'https://evil.test' })],
      'Sign-in blocked: the server pointed the issuer at https://evil.test, which is not https://svc.test.',
    ],
    [
      'a token endpoint that is not a URL',
      [prm(), metadata({ token_endpoint: 'not a url' })],
      'Sign-in blocked: the server sent a malformed the token endpoint.',
    ],
    [
      'a registration endpoint elsewhere',
      [prm(), metadata({ registration_endpoint: 'https://other.test:8443/reg' })],
      'Sign-in blocked: the server pointed the registration endpoint at https://other.test:8443, which is not https://svc.test.',
    ],
    [
      'a missing metadata document',
      [prm(), { status: 404, body: {} }],
      `Discovery failed (404) for ${SVC}/.well-known/oauth-authorization-server`,
    ],
  ])('blocks discovery with %s', async (_, answers, message) => {
    h.storage.setItem(CLIENT_ID_KEY, 'cached');
    h.transport.answer(...answers);
    await expect(runSignIn('signin', h.env)).rejects.toThrow(message);
    expect(commands(h)).toEqual([]);
    expect(h.storage.data.get(CLIENT_ID_KEY)).toBe('cached');
    expect(h.storage.data.has(FAIL_COUNT_KEY)).toBe(false);
  });

  it('refuses a listener answer without a redirect URI, without the epilogue', async () => {
    h.listener = async () => ({ port: 1 });
    h.transport.answer(prm(), metadata());
    await expect(runSignIn('signin', h.env)).rejects.toThrow(MSG.listener);
    expect(commands(h)).toEqual(['start_oauth_listener']);
    expect(h.storage.data.has(FAIL_COUNT_KEY)).toBe(false);
  });

  it.each<[string, Answer[], string, { cached?: string; count?: string }]>([
    [
      'no registration endpoint',
      [prm(), metadata({ registration_endpoint: undefined })],
      MSG.noRegistration,
      { count: '1' },
    ],
    [
      'a registration without the tasks scope',
      [prm(), metadata(), registered({ scope: 'profile' })],
      MSG.update,
      { count: '1' },
    ],
    [
      'a refused registration',
      [
        prm(),
        metadata(),
        {
          status: 400,
          body: { error: 'invalid_client_metadata', error_description: 'Bad redirect' },
        },
      ],
      'Bad redirect',
      { count: '1' },
    ],
    [
      'a grant without the tasks scope',
      [prm(), metadata(), registered(), granted({ scope: 'other' })],
      MSG.update,
      { count: '1' },
    ],
    [
      'an invalid client at the token endpoint',
      [
        prm(),
        metadata(),
        registered(),
        { status: 401, body: { error: 'invalid_client', error_description: 'Invalid client_id' } },
      ],
      'Invalid client_id',
      {},
    ],
    [
      'a token error without a body',
      [prm(), metadata(), registered(), { status: 500, rawBody: '' }],
      'Request failed',
      { cached: 'cid-1', count: '1' },
    ],
    [
      'a workspace lookup answered 403',
      [prm(), metadata(), registered(), granted(), { status: 403, body: { error: 'Forbidden' } }],
      MSG.update,
      { cached: 'cid-1', count: '1' },
    ],
    [
      'a workspace lookup answered 500',
      [prm(), metadata(), registered(), granted(), { status: 500, body: {} }],
      MSG.lookupFailed,
      { cached: 'cid-1', count: '1' },
    ],
    [
      'an unreachable workspace lookup',
      [prm(), metadata(), registered(), granted(), { error: new TypeError('Load failed') }],
      MSG.lookupUnreachable,
      { cached: 'cid-1', count: '1' },
    ],
    [
      'a workspace without id',
      [prm(), metadata(), registered(), granted(), { status: 200, body: { name: 'X' } }],
      MSG.lookupNoId,
      { cached: 'cid-1', count: '1' },
    ],
  ])('fails on %s and runs the epilogue', async (_, answers, message, after) => {
    h.transport.answer(...answers);
    await expect(runSignIn('signin', h.env)).rejects.toThrow(message);
    expect(h.calls).toContainEqual({ command: 'cancel_oauth_listener', args: { port: 5123 } });
    expect(commands(h)).not.toContain('save_token');
    expect(h.storage.data.get(CLIENT_ID_KEY)).toBe(after.cached);
    expect(h.storage.data.get(FAIL_COUNT_KEY)).toBe(after.count);
    expect(h.logs.some((l) => l[0] === 'error' && l[1] === '[brevora] sign-in failed:')).toBe(true);
  });

  it.each([
    ['error=access_denied&state=STATE', 'access_denied'],
    [
      'error=access_denied&error_description=The+user+denied+access.&state=STATE',
      'The user denied access.',
    ],
    // Forged by another local process: its text never reaches the sign-in screen.
    ['error=x&error_description=Call+555-0100+to+unlock', MSG.stateMismatch],
    ['error=x&error_description=Call+555-0100+to+unlock&state=wrong', MSG.stateMismatch],
    ['code=c&state=wrong', MSG.stateMismatch],
    ['state=STATE', MSG.noCode],
  ])('reads the redirect %s', async (query, message) => {
    h.redirect = async (state) => `${REDIRECT}?${query.replace('STATE', state)}`;
    h.transport.answer(prm(), metadata(), registered());
    await expect(runSignIn('signin', h.env)).rejects.toThrow(message);
    expect(h.transport.requests).toHaveLength(3);
  });

  it('discards the cached client after two failed sign-ins, and a success resets the count', async () => {
    h.redirect = async () => Promise.reject('Sign-in was cancelled: SIGN_IN_CANCELLED');
    h.storage.setItem(CLIENT_ID_KEY, 'cached');
    h.transport.fallback = metadata();
    h.transport.answer(prm(), metadata());
    await expect(runSignIn('signin', h.env)).rejects.toBe(
      'Sign-in was cancelled: SIGN_IN_CANCELLED',
    );
    expect(h.storage.data.get(FAIL_COUNT_KEY)).toBe('1');

    h.redirect = async (state) => `${REDIRECT}?code=c&state=${state}`;
    h.transport.answer(prm(), metadata(), granted(), workspace());
    await runSignIn('signin', h.env);
    expect(h.storage.data.has(FAIL_COUNT_KEY)).toBe(false);

    h.redirect = async () => Promise.reject('SIGN_IN_CANCELLED');
    for (const count of ['1', undefined]) {
      h.transport.answer(prm(), metadata());
      await expect(runSignIn('signin', h.env)).rejects.toBe('SIGN_IN_CANCELLED');
      expect(h.storage.data.get(FAIL_COUNT_KEY)).toBe(count);
    }
    expect(h.storage.data.has(CLIENT_ID_KEY)).toBe(false);
  });

  it('reads an unreadable failure count as 0', async () => {
    h.storage.setItem(CLIENT_ID_KEY, 'cached');
    h.storage.setItem(FAIL_COUNT_KEY, 'many');
    h.redirect = async () => Promise.reject('SIGN_IN_CANCELLED');
    h.transport.answer(prm(), metadata());
    await expect(runSignIn('signin', h.env)).rejects.toBe('SIGN_IN_CANCELLED');
    expect(h.storage.data.get(FAIL_COUNT_KEY)).toBe('1');
    expect(h.storage.data.get(CLIENT_ID_KEY)).toBe('cached');
  });

  it('allows one sign-in at a time until the flag is cleared', async () => {
    const waiting: ((url: string) => void)[] = [];
    const release = (url: string) => waiting.shift()?.(url);
    h.redirect = () => new Promise<string>((resolve) => waiting.push(resolve));
    h.storage.setItem(CLIENT_ID_KEY, 'cached');
    h.transport.fallback = metadata();
    const first = runSignIn('signin', h.env);
    await expect(runSignIn('signin', h.env)).rejects.toThrow(MSG.inProgress);
    await vi.waitFor(() => expect(commands(h)).toContain('await_oauth_redirect'));
    clearSignInInProgress();
    // A new attempt may start while the first is still finishing.
    const second = runSignIn('signin', h.env);
    await vi.waitFor(() => expect(waiting).toHaveLength(2));
    release(`${REDIRECT}?error=access_denied`);
    await expect(first).rejects.toThrow(MSG.stateMismatch);
    await expect(runSignIn('signin', h.env)).rejects.toThrow(MSG.inProgress);
    release(`${REDIRECT}?error=access_denied`);
    await expect(second).rejects.toThrow();
  });
});
