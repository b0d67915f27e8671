// The OAuth 2.0 sign-in: discovery from the MCP resource URL (RFC 9728, RFC 8414), dynamic
// registration as a public client (RFC 7591), authorization code with PKCE (RFC 7636) and a
// resource indicator (RFC 8707). The browser does the interactive part; the shell's loopback
// listener catches the redirect. Tokens never reach a log line, web storage or a URL.

import { asRecord, idText, isRecord } from './json';
import { readItem, removeItem, writeItem, type KeyValueStorage } from './localStore';
import type { StoredToken } from './records';
import type { FetchImpl, FetchInit, FetchResponse } from './restClient';
import { fetchCurrentOrganization } from './serviceClient';
import type { Invoke } from './shell/shell';

export interface Logger {
  debug(...args: unknown[]): void;
  error(...args: unknown[]): void;
}

export type SignInMode = 'signin' | 'signup';

/** What the flow needs from its surroundings; the app passes the shell and the web crypto. */
export interface SignInEnv {
  invoke: Invoke;
  /** The transport of every request: the shell's HTTP bridge in the app. */
  fetchImpl: FetchImpl;
  /** Opens a URL in the default browser. */
  openUrl(url: string): Promise<void>;
  storage: KeyValueStorage | null;
  mcpUrl: string;
  webAppOrigin: string;
  apiBaseUrl: string;
  clientName: string;
  randomBytes(length: number): Uint8Array;
  sha256(data: Uint8Array): Promise<Uint8Array>;
  now(): number;
  log: Logger;
}

export interface SignInResult {
  orgId: string;
  orgName: string;
  email: string;
}

export const SCOPE = 'tasks';
export const CLIENT_ID_KEY = 'brevora.clientId.tasks';
export const FAIL_COUNT_KEY = 'brevora.clientId.tasks.failCount';
export const DEFAULT_LIFETIME_S = 7_776_000;
export const FAILURE_THRESHOLD = 2;
/** The time-out of each request sign-in makes, and of the user-id lookup. */
export const REQUEST_TIMEOUT_MS = 12_000;
const LOG = '[brevora]';

export const MSG = {
  inProgress:
    'A sign-in is already in progress. Finish it in your browser, or cancel it, then try again.',
  listener: 'Sign-in could not start its local listener correctly. Please report this.',
  noRegistration: 'The authorization server does not support dynamic registration.',
  update:
    'The Tasks companion needs a server update on this workspace before it can connect. If it was just updated, sign in again.',
  signUpLink: 'Could not build a sign-up link the web app would accept. Please report this.',
  stateMismatch: 'Sign-in failed a security check (state mismatch).',
  noCode: 'Sign-in did not return an authorization code.',
  lookupUnreachable:
    'Signed in, but could not reach Brevora to finish setting up. Check your connection and try again.',
  lookupFailed: 'Signed in, but Brevora did not return your workspace. Please try again.',
  lookupNoId: 'Signed in, but Brevora did not identify the workspace. Please try again.',
  fallback: 'Something went wrong. Please try again.',
  timeout: 'The request timed out. Please check your connection and try again.',
} as const;

export const SIGN_IN_CANCELLED = 'SIGN_IN_CANCELLED';

/** The text of any thrown value: its message, or the value itself; never empty. */
export function errorText(err: unknown): string {
  let raw: string;
  if (err instanceof Error) raw = err.message;
  else if (isRecord(err) && typeof err.message === 'string') raw = err.message;
  else if (typeof err === 'string') raw = err;
  else raw = err === undefined || err === null ? '' : String(err);
  const trimmed = raw.trim();
  return trimmed === '' ? MSG.fallback : trimmed;
}

/** A failure carrying an OAuth error's status and code beside its message. */
export interface OAuthFailure extends Error {
  status: number;
  code: string | null;
}

function fail(message: string): never {
  throw new Error(message);
}

// ---- one sign-in at a time ------------------------------------------------------------------

let activeAttempt: object | null = null;

/** True while an attempt holds the in-progress flag. */
export function isSignInInProgress(): boolean {
  return activeAttempt !== null;
}

/** Clears the flag at once, so a new attempt may start while a cancelled one winds down. */
export function clearSignInInProgress(): void {
  activeAttempt = null;
}

// ---- pieces ---------------------------------------------------------------------------------

export function base64Url(bytes: Uint8Array): string {
  let binary = '';
  for (const b of bytes) binary += String.fromCharCode(b);
  return btoa(binary).replace(/\+/g, '-').replace(/\//g, '_').replace(/=+$/, '');
}

export interface Pkce {
  verifier: string;
  challenge: string;
  state: string;
}

export async function makePkce(env: Pick<SignInEnv, 'randomBytes' | 'sha256'>): Promise<Pkce> {
  const verifier = base64Url(env.randomBytes(32));
  const challenge = base64Url(await env.sha256(new TextEncoder().encode(verifier)));
  const state = base64Url(env.randomBytes(16));
  return { verifier, challenge, state };
}

const originOf = (url: string): string => new URL(url).origin;

/** Sends one request, aborted after the ordinary time-out. */
async function send(env: SignInEnv, url: string, init: FetchInit): Promise<FetchResponse> {
  const controller = new AbortController();
  let timedOut = false;
  const timer = setTimeout(() => {
    timedOut = true;
    controller.abort();
  }, REQUEST_TIMEOUT_MS);
  try {
    return await env.fetchImpl(url, { ...init, signal: controller.signal });
  } catch (err) {
    if (timedOut) fail(MSG.timeout);
    throw err;
  } finally {
    clearTimeout(timer);
  }
}

async function readJsonBody(response: FetchResponse): Promise<unknown> {
  try {
    return JSON.parse(await response.text()) as unknown;
  } catch {
    return undefined;
  }
}

const ok = (response: FetchResponse) => response.status >= 200 && response.status <= 299;

/** The failure for a non-2xx answer of registration or token exchange. */
export async function oauthError(response: FetchResponse): Promise<OAuthFailure> {
  const body = asRecord(await readJsonBody(response));
  const code = typeof body.error === 'string' ? body.error : null;
  const message =
    (typeof body.error_description === 'string' && body.error_description) ||
    code ||
    response.statusText ||
    'Request failed';
  return Object.assign(new Error(message), { status: response.status, code });
}

const hasScope = (scope: unknown): boolean =>
  typeof scope === 'string' && scope.split(/\s+/).includes(SCOPE);

export interface Discovery {
  issuer: string;
  authorizationEndpoint: string;
  tokenEndpoint: string;
  registrationEndpoint: string | null;
  challengeMethods: unknown;
  scopesSupported: unknown;
}

export async function discover(env: SignInEnv): Promise<Discovery> {
  env.log.debug(`${LOG} oauth 1/7: discovering`, env.mcpUrl);
  const resourceOrigin = originOf(env.mcpUrl);
  const accept = { Accept: 'application/json' };

  let authServer = resourceOrigin;
  try {
    const prm = await send(env, `${resourceOrigin}/.well-known/oauth-protected-resource`, {
      method: 'GET',
      headers: accept,
    });
    if (ok(prm)) {
      const servers = asRecord(await readJsonBody(prm)).authorization_servers;
      if (Array.isArray(servers) && servers.length > 0 && servers[0] !== undefined) {
        authServer = String(servers[0]).replace(/\/$/, '');
      }
    }
  } catch {
    // Without protected-resource metadata the resource's own origin is the server.
  }

  const metadataUrl = `${authServer}/.well-known/oauth-authorization-server`;
  const response = await send(env, metadataUrl, { method: 'GET', headers: accept });
  if (!ok(response)) fail(`Discovery failed (${response.status}) for ${metadataUrl}`);
  const meta = asRecord(await readJsonBody(response));
  const str = (v: unknown): string | undefined =>
    v === undefined || v === null ? undefined : String(v);
  const found = {
    issuer: str(meta.issuer) ?? authServer,
    authorization_endpoint: str(meta.authorization_endpoint),
    token_endpoint: str(meta.token_endpoint),
    registration_endpoint: str(meta.registration_endpoint),
  };
  const checks: [string | undefined, string][] = [
    [found.issuer, 'the issuer'],
    [found.authorization_endpoint, 'the authorization endpoint'],
    [found.token_endpoint, 'the token endpoint'],
    [found.registration_endpoint, 'the registration endpoint'],
  ];
  for (const [value, what] of checks) {
    if (value === undefined) continue;
    let origin: string;
    try {
      origin = originOf(value);
    } catch {
      fail(`Sign-in blocked: the server sent a malformed ${what}.`);
    }
    if (origin !== resourceOrigin) {
      fail(
        `Sign-in blocked: the server pointed ${what} at ${origin}, which is not ${resourceOrigin}.`,
      );
    }
  }
  // Both endpoints are needed to go on; a document without them cannot be used.
  if (!found.authorization_endpoint || !found.token_endpoint) {
    fail(`Discovery failed (${response.status}) for ${metadataUrl}`);
  }
  const discovery: Discovery = {
    issuer: found.issuer,
    authorizationEndpoint: found.authorization_endpoint,
    tokenEndpoint: found.token_endpoint,
    registrationEndpoint: found.registration_endpoint ?? null,
    challengeMethods: meta.code_challenge_methods_supported,
    scopesSupported: meta.scopes_supported,
  };
  env.log.debug(
    `${LOG} oauth 1/7: discovery ok`,
    discovery.authorizationEndpoint,
    discovery.tokenEndpoint,
    discovery.registrationEndpoint,
  );
  return discovery;
}

export function authorizationUrl(
  endpoint: string,
  p: { clientId: string; redirectUri: string; state: string; challenge: string; resource: string },
): URL {
  const url = new URL(endpoint);
  url.searchParams.set('response_type', 'code');
  url.searchParams.set('client_id', p.clientId);
  url.searchParams.set('redirect_uri', p.redirectUri);
  url.searchParams.set('scope', SCOPE);
  url.searchParams.set('state', p.state);
  url.searchParams.set('code_challenge', p.challenge);
  url.searchParams.set('code_challenge_method', 'S256');
  url.searchParams.set('resource', p.resource);
  return url;
}

/** The web app's sign-up page continuing to the authorization; refuses a path it would not. */
export function signUpUrl(webAppOrigin: string, authorizationQuery: string): string {
  const relative = `/oauth/authorize${authorizationQuery}`;
  if (
    !relative.startsWith('/') ||
    relative.startsWith('//') ||
    relative.includes('://') ||
    relative.includes('\\')
  ) {
    fail(MSG.signUpLink);
  }
  return `${webAppOrigin.replace(/\/+$/, '')}/register?redirect=${encodeURIComponent(relative)}`;
}

function readFailCount(storage: KeyValueStorage | null): number {
  const n = Number.parseInt(readItem(storage, FAIL_COUNT_KEY) ?? '', 10);
  return Number.isFinite(n) && n >= 0 ? n : 0;
}

function forgetClient(storage: KeyValueStorage | null): void {
  removeItem(storage, CLIENT_ID_KEY);
  removeItem(storage, FAIL_COUNT_KEY);
}

/** Counts a failed sign-in against the cached registration and discards it when due. */
export function recordSignInFailure(storage: KeyValueStorage | null, err: unknown): void {
  // The OAuth code counts too: a server's description may word the same failure differently.
  const code = isRecord(err) ? err.code : null;
  const lower = errorText(err).toLowerCase();
  if (
    lower.includes('invalid_client') ||
    lower.includes('unauthorized_client') ||
    code === 'invalid_client' ||
    code === 'unauthorized_client'
  ) {
    forgetClient(storage);
    return;
  }
  const count = readFailCount(storage) + 1;
  if (count >= FAILURE_THRESHOLD) forgetClient(storage);
  else writeItem(storage, FAIL_COUNT_KEY, String(count));
}

async function clientIdFor(env: SignInEnv, d: Discovery, redirectUri: string): Promise<string> {
  const cached = readItem(env.storage, CLIENT_ID_KEY);
  if (cached) return cached;
  if (!d.registrationEndpoint) fail(MSG.noRegistration);
  const response = await send(env, d.registrationEndpoint, {
    method: 'POST',
    headers: { 'Content-Type': 'application/json', Accept: 'application/json' },
    body: JSON.stringify({
      client_name: env.clientName,
      redirect_uris: [redirectUri],
      token_endpoint_auth_method: 'none',
      grant_types: ['authorization_code'],
      response_types: ['code'],
      scope: SCOPE,
    }),
  });
  if (!ok(response)) throw await oauthError(response);
  const answer = asRecord(await readJsonBody(response));
  const clientId = idText(answer.client_id);
  if (!clientId) fail(MSG.fallback);
  if (!hasScope(answer.scope)) fail(MSG.update);
  writeItem(env.storage, CLIENT_ID_KEY, clientId);
  env.log.debug(`${LOG} oauth 3/7: client registered`, clientId);
  return clientId;
}

interface Workspace {
  id: string;
  name: string;
  userId: string;
  email: string;
}

async function lookUpWorkspace(env: SignInEnv, token: string): Promise<Workspace> {
  let response: FetchResponse;
  let body: unknown;
  const controller = new AbortController();
  const timer = setTimeout(() => controller.abort(), REQUEST_TIMEOUT_MS);
  try {
    response = await fetchCurrentOrganization(
      env.apiBaseUrl,
      token,
      env.fetchImpl,
      controller.signal,
    );
    if (response.status === 403) fail(MSG.update);
    if (!ok(response)) fail(MSG.lookupFailed);
    body = await readJsonBody(response);
  } catch (err) {
    if (err instanceof Error && (err.message === MSG.update || err.message === MSG.lookupFailed)) {
      throw err;
    }
    fail(MSG.lookupUnreachable);
  } finally {
    clearTimeout(timer);
  }
  const r = asRecord(body);
  const id = idText(r.id);
  if (!id) fail(MSG.lookupNoId);
  const user = asRecord(r.currentUser);
  const name = idText(r.name);
  return { id, name: name || 'Brevora', userId: idText(user.id), email: idText(user.email) };
}

/**
 * The authorization code of the URL the browser came back to. The state is checked before
 * anything else is read: any local process can call the listener, so a request without this
 * attempt's state gets the security-check failure and none of its own text reaches the screen.
 */
export function codeFromRedirect(returned: unknown, state: string): string {
  let query: URLSearchParams;
  try {
    query = new URL(String(returned)).searchParams;
  } catch {
    query = new URLSearchParams();
  }
  if (query.get('state') !== state) fail(MSG.stateMismatch);
  const error = query.get('error');
  if (error !== null) fail(query.get('error_description') || error);
  const code = query.get('code');
  if (!code) fail(MSG.noCode);
  return code;
}

// ---- the flow -------------------------------------------------------------------------------

export async function runSignIn(mode: SignInMode, env: SignInEnv): Promise<SignInResult> {
  if (activeAttempt !== null) fail(MSG.inProgress);
  const attempt = {};
  activeAttempt = attempt;
  try {
    return await attemptSignIn(mode, env);
  } finally {
    if (activeAttempt === attempt) activeAttempt = null;
  }
}

async function attemptSignIn(mode: SignInMode, env: SignInEnv): Promise<SignInResult> {
  const discovery = await discover(env);

  const handle = asRecord(await env.invoke<unknown>('start_oauth_listener'));
  env.log.debug(`${LOG} oauth 2/7: loopback listening`, handle.redirectUri, handle.port);
  if (typeof handle.redirectUri !== 'string' || handle.redirectUri === '') fail(MSG.listener);
  const redirectUri = handle.redirectUri;

  try {
    const clientId = await clientIdFor(env, discovery, redirectUri);
    const pkce = await makePkce(env);
    const authUrl = authorizationUrl(discovery.authorizationEndpoint, {
      clientId,
      redirectUri,
      state: pkce.state,
      challenge: pkce.challenge,
      resource: env.mcpUrl,
    });
    const target = mode === 'signup' ? signUpUrl(env.webAppOrigin, authUrl.search) : authUrl.href;
    await env.openUrl(target);
    env.log.debug(`${LOG} oauth 4/7: browser opened (${mode}), awaiting redirect on`, redirectUri);

    // A callback carrying another state (a forged one) gets an error page; the wait goes on.
    const returned = await env.invoke<string>('await_oauth_redirect', { state: pkce.state });
    env.log.debug(`${LOG} oauth 5/7: redirect received`);
    const code = codeFromRedirect(returned, pkce.state);

    const tokenResponse = await send(env, discovery.tokenEndpoint, {
      method: 'POST',
      headers: {
        'Content-Type': 'application/x-www-form-urlencoded',
        Accept: 'application/json',
      },
      body: new URLSearchParams({
        grant_type: 'authorization_code',
        code,
        redirect_uri: redirectUri,
        client_id: clientId,
        code_verifier: pkce.verifier,
        resource: env.mcpUrl,
      }).toString(),
    });
    if (!ok(tokenResponse)) throw await oauthError(tokenResponse);
    const grant = asRecord(await readJsonBody(tokenResponse));
    env.log.debug(`${LOG} oauth 6/7: token received`, grant.scope);
    if (!hasScope(grant.scope)) {
      forgetClient(env.storage);
      fail(MSG.update);
    }
    const accessToken = typeof grant.access_token === 'string' ? grant.access_token : '';
    if (!accessToken) fail(MSG.fallback);

    const workspace = await lookUpWorkspace(env, accessToken);
    env.log.debug(`${LOG} oauth 7/7: workspace resolved`, workspace.id, workspace.name);

    const expiresIn =
      typeof grant.expires_in === 'number' && Number.isFinite(grant.expires_in)
        ? grant.expires_in
        : DEFAULT_LIFETIME_S;
    const token: StoredToken = {
      access_token: accessToken,
      expires_at: env.now() + expiresIn * 1000,
      org_id: workspace.id,
      org_name: workspace.name,
      user_id: workspace.userId,
      email: workspace.email,
      client_id: clientId,
    };
    await env.invoke('save_token', { token });
    await env.invoke('set_active_org', { orgId: workspace.id });
    removeItem(env.storage, FAIL_COUNT_KEY);
    return { orgId: workspace.id, orgName: workspace.name, email: workspace.email };
  } catch (err) {
    env.log.error(`${LOG} sign-in failed:`, errorText(err));
    // Only this attempt's listener: the user may already have started another one.
    const own = typeof handle.port === 'number' ? { port: handle.port } : {};
    await env.invoke('cancel_oauth_listener', own).catch(() => {});
    recordSignInFailure(env.storage, err);
    throw err;
  }
}

/** Stops the listener; a pending wait then fails as cancelled. */
export async function cancelSignIn(invoke: Invoke): Promise<void> {
  clearSignInInProgress();
  await invoke('cancel_oauth_listener').catch(() => {});
}
