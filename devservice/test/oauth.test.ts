import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { auth, type OAuthClientProvider } from '@modelcontextprotocol/sdk/client/auth.js';
import type {
  OAuthClientInformationMixed,
  OAuthTokens,
} from '@modelcontextprotocol/sdk/shared/auth.js';
import type { DevService } from '../src/server.js';
import { json, pkce, start, type Json } from './helpers.js';

let svc: DevService;
beforeAll(async () => {
  svc = await start();
});
afterAll(() => svc.close());

const REDIRECT = 'http://127.0.0.1:45123/oauth/callback';

async function register(redirectUris = [REDIRECT]): Promise<{ status: number; body: Json }> {
  const res = await fetch(`${svc.url}/oauth/register`, {
    method: 'POST',
    headers: { 'content-type': 'application/json', accept: 'application/json' },
    body: JSON.stringify({
      client_name: 'Brevora Tasks (Linux)',
      redirect_uris: redirectUris,
      token_endpoint_auth_method: 'none',
      grant_types: ['authorization_code'],
      response_types: ['code'],
      scope: 'tasks',
    }),
  });
  return { status: res.status, body: await json(res) };
}

function authorizeUrl(p: Record<string, string>): string {
  const u = new URL(`${svc.url}/oauth/authorize`);
  for (const [k, v] of Object.entries(p)) u.searchParams.set(k, v);
  return u.href;
}

/** Opens the authorization page like a browser and presses a button on the consent form. */
async function consent(url: string, decision: 'allow' | 'deny' = 'allow'): Promise<URL> {
  const page = await fetch(url, { redirect: 'manual' });
  expect(page.status).toBe(200);
  const html = await page.text();
  expect(html).toContain('>Allow</button>');
  const requestId = /name="request" value="([^"]+)"/.exec(html)?.[1] as string;
  const res = await fetch(`${svc.url}/oauth/consent`, {
    method: 'POST',
    headers: { 'content-type': 'application/x-www-form-urlencoded' },
    body: new URLSearchParams({ request: requestId, decision }).toString(),
    redirect: 'manual',
  });
  expect(res.status).toBe(302);
  return new URL(res.headers.get('location') as string);
}

async function token(form: Record<string, string>): Promise<{ status: number; body: Json }> {
  const res = await fetch(`${svc.url}/oauth/token`, {
    method: 'POST',
    headers: { 'content-type': 'application/x-www-form-urlencoded', accept: 'application/json' },
    body: new URLSearchParams(form).toString(),
  });
  return { status: res.status, body: await json(res) };
}

/** Runs discovery, registration and consent; returns what the token exchange needs. */
async function authorized(redirectUri = 'http://127.0.0.1:51999/oauth/callback') {
  const { body: client } = await register();
  const { verifier, challenge } = pkce();
  const back = await consent(
    authorizeUrl({
      response_type: 'code',
      client_id: client.client_id,
      redirect_uri: redirectUri,
      scope: 'tasks',
      state: 'st-1',
      code_challenge: challenge,
      code_challenge_method: 'S256',
      resource: `${svc.url}/mcp`,
    }),
  );
  return { client, verifier, redirectUri, code: back.searchParams.get('code') as string, back };
}

describe('OAuth flow', () => {
  it('runs discovery, registration, consent, token exchange and an API call', async () => {
    const prm = await json(await fetch(`${svc.url}/.well-known/oauth-protected-resource`));
    expect(prm.resource).toBe(`${svc.url}/mcp`);
    const as = prm.authorization_servers[0] as string;
    const meta = await json(await fetch(`${as}/.well-known/oauth-authorization-server`));
    for (const k of [
      'issuer',
      'authorization_endpoint',
      'token_endpoint',
      'registration_endpoint',
    ]) {
      expect(new URL(meta[k]).origin).toBe(svc.url);
    }
    expect(meta.code_challenge_methods_supported).toContain('S256');

    const reg = await register();
    expect(reg.status).toBe(201);
    expect(reg.body.token_endpoint_auth_method).toBe('none');
    expect(reg.body.scope).toBe('tasks');
    expect(reg.body.client_secret).toBeUndefined();

    const { verifier, challenge } = pkce();
    // A loopback redirect on another port than the registered one is accepted (RFC 8252).
    const redirectUri = 'http://127.0.0.1:60111/oauth/callback';
    const back = await consent(
      authorizeUrl({
        response_type: 'code',
        client_id: reg.body.client_id,
        redirect_uri: redirectUri,
        scope: 'tasks',
        state: 'xyz',
        code_challenge: challenge,
        code_challenge_method: 'S256',
        resource: `${svc.url}/mcp`,
      }),
    );
    expect(back.origin + back.pathname).toBe(redirectUri);
    expect(back.searchParams.get('state')).toBe('xyz');
    const code = back.searchParams.get('code') as string;
    expect(code).toBeTruthy();

    const t = await token({
      grant_type: 'authorization_code',
      code,
      redirect_uri: redirectUri,
      client_id: reg.body.client_id,
      code_verifier: verifier,
      resource: `${svc.url}/mcp`,
    });
    expect(t.status).toBe(200);
    expect(t.body).toMatchObject({ token_type: 'Bearer', scope: 'tasks' });
    expect(t.body.expires_in).toBeGreaterThan(0);

    const org = await fetch(`${svc.url}/api/organizations/current`, {
      headers: { authorization: `Bearer ${t.body.access_token}` },
    });
    expect(org.status).toBe(200);
    expect((await json(org)).currentUser.email).toBe('dana@northwind.test');

    // A code is good for one exchange only.
    const again = await token({
      grant_type: 'authorization_code',
      code,
      redirect_uri: redirectUri,
      client_id: reg.body.client_id,
      code_verifier: verifier,
      resource: `${svc.url}/mcp`,
    });
    expect(again).toMatchObject({ status: 400, body: { error: 'invalid_grant' } });
  });

  it('redirects with access_denied when the user presses Deny', async () => {
    const { body: client } = await register();
    const back = await consent(
      authorizeUrl({
        response_type: 'code',
        client_id: client.client_id,
        redirect_uri: REDIRECT,
        state: 's',
        code_challenge: pkce().challenge,
        code_challenge_method: 'S256',
        resource: `${svc.url}/mcp`,
      }),
      'deny',
    );
    expect(back.searchParams.get('error')).toBe('access_denied');
    expect(back.searchParams.get('state')).toBe('s');
    expect(back.searchParams.get('code')).toBeNull();
  });

  it('refuses a wrong verifier, another resource and an unknown client at the token endpoint', async () => {
    const a = await authorized();
    const base = {
      grant_type: 'authorization_code',
      code: a.code,
      redirect_uri: a.redirectUri,
      client_id: a.client.client_id,
      code_verifier: a.verifier,
      resource: `${svc.url}/mcp`,
    };
    expect(await token({ ...base, code_verifier: pkce().verifier })).toMatchObject({
      status: 400,
      body: { error: 'invalid_grant' },
    });
    expect(await token({ ...base, resource: 'http://localhost:9/other' })).toMatchObject({
      status: 400,
      body: { error: 'invalid_target' },
    });
    expect(await token({ ...base, client_id: 'no-such-client' })).toMatchObject({
      status: 400,
      body: { error: 'invalid_client' },
    });
    expect(await token({ ...base, redirect_uri: 'http://127.0.0.1:1/other' })).toMatchObject({
      status: 400,
      body: { error: 'invalid_grant' },
    });
    // The refusals above did not spend the code.
    expect((await token(base)).status).toBe(200);
  });

  it.each([
    [
      'a redirect URI on another host',
      { redirect_uri: 'http://evil.example:45123/oauth/callback' },
    ],
    ['an unknown client', { client_id: 'nope' }],
  ])('answers %s with an error page, not a redirect', async (_name, override) => {
    const { body: client } = await register();
    const res = await fetch(
      authorizeUrl({
        response_type: 'code',
        client_id: client.client_id,
        redirect_uri: REDIRECT,
        code_challenge: pkce().challenge,
        code_challenge_method: 'S256',
        resource: `${svc.url}/mcp`,
        ...override,
      }),
      { redirect: 'manual' },
    );
    expect(res.status).toBe(400);
    expect((await json(res)).error).toMatch(/invalid_(request|client)/);
  });

  it.each([
    ['another resource', { resource: 'https://other.example/mcp' }, 'invalid_target', 'k'],
    ['no resource', { resource: undefined }, 'invalid_target', 'k'],
    // The library's request parser drops the state when the request itself is malformed.
    ['a plain challenge method', { code_challenge_method: 'plain' }, 'invalid_request', null],
    ['an unknown scope', { scope: 'tasks admin' }, 'invalid_scope', 'k'],
  ])('redirects %s back with an error', async (_name, override, error, state) => {
    const { body: client } = await register();
    const params: Record<string, string> = {
      response_type: 'code',
      client_id: client.client_id,
      redirect_uri: REDIRECT,
      state: 'k',
      code_challenge: pkce().challenge,
      code_challenge_method: 'S256',
      resource: `${svc.url}/mcp`,
    };
    for (const [k, v] of Object.entries(override)) {
      if (v === undefined) delete params[k];
      else params[k] = v;
    }
    const res = await fetch(authorizeUrl(params), { redirect: 'manual' });
    expect(res.status).toBe(302);
    const loc = new URL(res.headers.get('location') as string);
    expect(loc.searchParams.get('error')).toBe(error);
    expect(loc.searchParams.get('state')).toBe(state);
  });

  it.each([
    ['a confidential client', { token_endpoint_auth_method: 'client_secret_post' }],
    ['a plain-http redirect on a public host', { redirect_uris: ['http://example.com/cb'] }],
    ['a refresh-token grant', { grant_types: ['authorization_code', 'refresh_token'] }],
  ])('refuses to register %s', async (_name, override) => {
    const res = await fetch(`${svc.url}/oauth/register`, {
      method: 'POST',
      headers: { 'content-type': 'application/json' },
      body: JSON.stringify({
        client_name: 'x',
        redirect_uris: [REDIRECT],
        token_endpoint_auth_method: 'none',
        ...override,
      }),
    });
    expect(res.status).toBe(400);
    expect((await json(res)).error).toBe('invalid_client_metadata');
  });
});

describe('OAuth endpoints and oversize bodies', () => {
  const big = 'x'.repeat(2 * 1024 * 1024);
  it.each([
    ['/oauth/token', 'application/x-www-form-urlencoded', `grant_type=${big}`],
    ['/oauth/register', 'application/json', JSON.stringify({ client_name: big })],
    ['/oauth/consent', 'application/x-www-form-urlencoded', `request=${big}`],
  ])('answers %s with JSON and no stack trace', async (path, type, body) => {
    const res = await fetch(`${svc.url}${path}`, {
      method: 'POST',
      headers: { 'content-type': type },
      body,
    });
    expect(res.status).toBe(413);
    expect(res.headers.get('content-type')).toMatch(/^application\/json/);
    const text = await res.text();
    expect(text).not.toMatch(/ at |node_modules|Error:/);
    expect(JSON.parse(text)).toHaveProperty('error');
  });
});

describe('OAuth with a client written elsewhere', () => {
  it('completes the flow with the MCP SDK client auth helper', async () => {
    let saved: OAuthClientInformationMixed | undefined;
    let tokens: OAuthTokens | undefined;
    let verifier = '';
    let authUrl: URL | undefined;
    const provider: OAuthClientProvider = {
      get redirectUrl() {
        return 'http://127.0.0.1:48001/oauth/callback';
      },
      get clientMetadata() {
        return {
          client_name: 'SDK test client',
          redirect_uris: ['http://127.0.0.1:48001/oauth/callback'],
          token_endpoint_auth_method: 'none',
          grant_types: ['authorization_code'],
          response_types: ['code'],
          scope: 'tasks',
        };
      },
      clientInformation: () => saved,
      saveClientInformation: (info) => {
        saved = info;
      },
      tokens: () => tokens,
      saveTokens: (t) => {
        tokens = t;
      },
      redirectToAuthorization: (url) => {
        authUrl = url;
      },
      saveCodeVerifier: (v) => {
        verifier = v;
      },
      codeVerifier: () => verifier,
    };
    const serverUrl = `${svc.url}/mcp`;
    expect(await auth(provider, { serverUrl, scope: 'tasks' })).toBe('REDIRECT');
    expect(authUrl?.searchParams.get('resource')).toBe(serverUrl);
    const back = await consent(authUrl!.href);
    const code = back.searchParams.get('code') as string;
    expect(await auth(provider, { serverUrl, authorizationCode: code })).toBe('AUTHORIZED');
    const res = await fetch(`${svc.url}/api/tasks/mine`, {
      headers: { authorization: `Bearer ${tokens!.access_token}` },
    });
    expect(res.status).toBe(200);
    expect(((await json(res)) as unknown[]).length).toBeGreaterThan(0);
  });
});

describe('sign-up', () => {
  it('creates an account and continues to the authorization as the new user', async () => {
    const { body: client } = await register();
    const { verifier, challenge } = pkce();
    const q = new URLSearchParams({
      response_type: 'code',
      client_id: client.client_id,
      redirect_uri: REDIRECT,
      scope: 'tasks',
      state: 'su',
      code_challenge: challenge,
      code_challenge_method: 'S256',
      resource: `${svc.url}/mcp`,
    });
    const next = `/oauth/authorize?${q}`;
    const form = await fetch(`${svc.url}/register?redirect=${encodeURIComponent(next)}`);
    expect(await form.text()).toContain('Create your Brevora account');
    const created = await fetch(`${svc.url}/register`, {
      method: 'POST',
      headers: { 'content-type': 'application/x-www-form-urlencoded' },
      body: new URLSearchParams({
        name: 'Robin Park',
        email: 'robin@example.test',
        password: 'correct horse',
        workspace: 'Park Labs',
        next,
      }).toString(),
      redirect: 'manual',
    });
    expect(created.status).toBe(303);
    expect(created.headers.get('location')).toBe(next);
    const cookie = (created.headers.get('set-cookie') as string).split(';')[0] as string;
    const page = await fetch(`${svc.url}${next}`, { headers: { cookie } });
    const html = await page.text();
    expect(html).toContain('Robin Park');
    const requestId = /name="request" value="([^"]+)"/.exec(html)?.[1] as string;
    const res = await fetch(`${svc.url}/oauth/consent`, {
      method: 'POST',
      headers: { 'content-type': 'application/x-www-form-urlencoded', cookie },
      body: new URLSearchParams({ request: requestId, decision: 'allow' }).toString(),
      redirect: 'manual',
    });
    const code = new URL(res.headers.get('location') as string).searchParams.get('code') as string;
    const t = await token({
      grant_type: 'authorization_code',
      code,
      redirect_uri: REDIRECT,
      client_id: client.client_id,
      code_verifier: verifier,
      resource: `${svc.url}/mcp`,
    });
    const org = await fetch(`${svc.url}/api/organizations/current`, {
      headers: { authorization: `Bearer ${t.body.access_token}` },
    });
    const body = await json(org);
    expect(body.name).toBe('Park Labs');
    expect(body.currentUser).toMatchObject({ name: 'Robin Park', email: 'robin@example.test' });

    // Signing out of the web app from the consent page returns to it as the demo user.
    expect(html).toContain('Not you? Sign out');
    const out = await fetch(`${svc.url}/logout`, {
      method: 'POST',
      headers: { 'content-type': 'application/x-www-form-urlencoded', cookie },
      body: new URLSearchParams({ next }).toString(),
      redirect: 'manual',
    });
    expect(out.headers.get('location')).toBe(next);
    const again = await (await fetch(`${svc.url}${next}`, { headers: { cookie } })).text();
    expect(again).toContain('Dana Whitfield');
    expect(again).not.toContain('Not you? Sign out');

    // The new account signs in with its password.
    const login = await fetch(`${svc.url}/login`, {
      method: 'POST',
      headers: { 'content-type': 'application/x-www-form-urlencoded' },
      body: new URLSearchParams({
        email: 'ROBIN@example.test',
        password: 'correct horse',
        next,
      }).toString(),
      redirect: 'manual',
    });
    expect(login.status).toBe(303);
    const wrong = await fetch(`${svc.url}/login`, {
      method: 'POST',
      headers: { 'content-type': 'application/x-www-form-urlencoded' },
      body: new URLSearchParams({
        email: 'robin@example.test',
        password: 'wrong one',
        next,
      }).toString(),
      redirect: 'manual',
    });
    expect(wrong.status).toBe(401);
  });

  it.each(['//evil.example/x', 'https://evil.example/', '/a\\b', 'relative'])(
    'ignores an unsafe continuation %s',
    async (redirect) => {
      const html = await (
        await fetch(`${svc.url}/register?redirect=${encodeURIComponent(redirect)}`)
      ).text();
      expect(html).toContain('name="next" value="/dashboard"');
    },
  );
});

describe('auto-approve', () => {
  it('approves at once as the demo user', async () => {
    const auto = await start({ autoApprove: true });
    try {
      const reg = await fetch(`${auto.url}/oauth/register`, {
        method: 'POST',
        headers: { 'content-type': 'application/json' },
        body: JSON.stringify({ redirect_uris: [REDIRECT], token_endpoint_auth_method: 'none' }),
      });
      const client = await json(reg);
      const u = new URL(`${auto.url}/oauth/authorize`);
      u.search = new URLSearchParams({
        response_type: 'code',
        client_id: client.client_id,
        redirect_uri: REDIRECT,
        state: 'a',
        code_challenge: pkce().challenge,
        code_challenge_method: 'S256',
        resource: `${auto.url}/mcp`,
      }).toString();
      const res = await fetch(u, { redirect: 'manual' });
      expect(res.status).toBe(302);
      const loc = new URL(res.headers.get('location') as string);
      expect(loc.searchParams.get('code')).toBeTruthy();
      expect(loc.searchParams.get('state')).toBe('a');
    } finally {
      await auto.close();
    }
  });
});
