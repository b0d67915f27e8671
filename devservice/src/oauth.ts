import express, { type Request, type Response, type Router } from 'express';
import { authorizationHandler } from '@modelcontextprotocol/sdk/server/auth/handlers/authorize.js';
import { tokenHandler } from '@modelcontextprotocol/sdk/server/auth/handlers/token.js';
import { clientRegistrationHandler } from '@modelcontextprotocol/sdk/server/auth/handlers/register.js';
import { metadataHandler } from '@modelcontextprotocol/sdk/server/auth/handlers/metadata.js';
import type {
  AuthorizationParams,
  OAuthServerProvider,
} from '@modelcontextprotocol/sdk/server/auth/provider.js';
import type { OAuthRegisteredClientsStore } from '@modelcontextprotocol/sdk/server/auth/clients.js';
import type { AuthInfo } from '@modelcontextprotocol/sdk/server/auth/types.js';
import {
  InvalidClientMetadataError,
  InvalidGrantError,
  InvalidScopeError,
  InvalidTargetError,
  InvalidTokenError,
  UnsupportedGrantTypeError,
} from '@modelcontextprotocol/sdk/server/auth/errors.js';
import type {
  OAuthClientInformationFull,
  OAuthMetadata,
  OAuthProtectedResourceMetadata,
  OAuthTokens,
} from '@modelcontextprotocol/sdk/shared/auth.js';
import type { Ctx } from './context.js';
import { DEMO_USER } from './seed.js';
import { hashSecret, randomSecret } from './util.js';
import { consentPage } from './pages.js';
import { sessionUser } from './accounts.js';

export const SCOPE = 'tasks';
const CODE_LIFETIME_MS = 10 * 60_000;
const PENDING_LIFETIME_MS = 30 * 60_000;

interface PendingParams {
  clientId: string;
  redirectUri: string;
  state?: string;
  codeChallenge: string;
  resource: string;
  scope: string;
}

interface CodeRow {
  client_id: string;
  user_id: string;
  org_id: string;
  challenge: string;
  redirect_uri: string;
  resource: string;
  scope: string;
  expires_at: number;
  used: number;
}

const isLoopbackHost = (h: string): boolean =>
  h === '127.0.0.1' || h === 'localhost' || h === '[::1]';

class ClientsStore implements OAuthRegisteredClientsStore {
  constructor(private readonly ctx: Ctx) {}

  getClient(clientId: string): OAuthClientInformationFull | undefined {
    const row = this.ctx.db
      .prepare('SELECT info FROM oauth_clients WHERE client_id = ?')
      .get(clientId) as { info: string } | undefined;
    return row ? (JSON.parse(row.info) as OAuthClientInformationFull) : undefined;
  }

  registerClient(
    client: Omit<OAuthClientInformationFull, 'client_id' | 'client_id_issued_at'>,
  ): OAuthClientInformationFull {
    const full = client as OAuthClientInformationFull;
    if (full.token_endpoint_auth_method !== 'none') {
      throw new InvalidClientMetadataError(
        'Only public clients may register: token_endpoint_auth_method must be "none".',
      );
    }
    if (full.redirect_uris.length === 0) {
      throw new InvalidClientMetadataError('At least one redirect URI is required.');
    }
    for (const uri of full.redirect_uris) {
      const u = new URL(uri);
      const ok = u.protocol === 'https:' || (u.protocol === 'http:' && isLoopbackHost(u.hostname));
      if (!ok || u.hash) {
        throw new InvalidClientMetadataError(
          `Redirect URI ${uri} is not allowed: use https, or http on a loopback address.`,
        );
      }
    }
    for (const g of full.grant_types ?? ['authorization_code']) {
      if (g !== 'authorization_code') {
        throw new InvalidClientMetadataError(`Grant type ${g} is not supported.`);
      }
    }
    const info: OAuthClientInformationFull = {
      ...full,
      client_secret: undefined,
      client_secret_expires_at: undefined,
      grant_types: ['authorization_code'],
      response_types: ['code'],
      scope: SCOPE,
    };
    this.ctx.db
      .prepare('INSERT INTO oauth_clients (client_id, info, created_at) VALUES (?, ?, ?)')
      .run(info.client_id, JSON.stringify(info), new Date().toISOString());
    return info;
  }
}

/** The first workspace of the user, preferring active memberships. */
export function primaryOrgOf(ctx: Ctx, userId: string): string | undefined {
  const row = ctx.db
    .prepare(
      `SELECT m.org_id FROM memberships m JOIN orgs o ON o.id = m.org_id
       WHERE m.user_id = ? ORDER BY m.active DESC, o.created_at LIMIT 1`,
    )
    .get(userId) as { org_id: string } | undefined;
  return row?.org_id;
}

export class Provider implements OAuthServerProvider {
  readonly clientsStore: ClientsStore;

  constructor(private readonly ctx: Ctx) {
    this.clientsStore = new ClientsStore(ctx);
  }

  private checkResource(resource: URL | undefined): string {
    if (!resource) {
      throw new InvalidTargetError(`The resource parameter is required: ${this.ctx.mcpUrl}`);
    }
    if (resource.href !== this.ctx.mcpUrl) {
      throw new InvalidTargetError(
        `Unknown resource ${resource.href}; this server issues tokens for ${this.ctx.mcpUrl}.`,
      );
    }
    return resource.href;
  }

  async authorize(
    client: OAuthClientInformationFull,
    params: AuthorizationParams,
    res: Response,
  ): Promise<void> {
    const resource = this.checkResource(params.resource);
    const scopes = (params.scopes ?? []).filter(Boolean);
    const unknown = scopes.filter((s) => s !== SCOPE);
    if (unknown.length > 0) {
      throw new InvalidScopeError(
        `Unknown scope ${unknown.join(' ')}; only "${SCOPE}" is offered.`,
      );
    }
    const pending: PendingParams = {
      clientId: client.client_id,
      redirectUri: params.redirectUri,
      state: params.state,
      codeChallenge: params.codeChallenge,
      resource,
      scope: SCOPE,
    };
    if (this.ctx.opts.autoApprove) {
      res.redirect(302, this.issueCode(pending, DEMO_USER.id));
      return;
    }
    const id = randomSecret();
    const now = Date.now();
    this.ctx.db
      .prepare('DELETE FROM pending_authorizations WHERE created_at < ?')
      .run(now - PENDING_LIFETIME_MS);
    this.ctx.db.prepare('DELETE FROM oauth_codes WHERE expires_at < ?').run(now - CODE_LIFETIME_MS);
    this.ctx.db
      .prepare(
        'INSERT INTO pending_authorizations (id_hash, client_id, params, created_at) VALUES (?, ?, ?, ?)',
      )
      .run(hashSecret(id), client.client_id, JSON.stringify(pending), Date.now());
    const req = res.req as Request;
    const signedIn = sessionUser(this.ctx, req);
    const user = signedIn ?? this.userRow(DEMO_USER.id);
    res
      .status(200)
      .type('html')
      .send(
        consentPage({
          clientName: client.client_name ?? 'An application',
          redirectHost: new URL(params.redirectUri).host,
          requestId: id,
          userName: user?.name ?? '',
          userEmail: user?.email ?? '',
          switchUrl: `/login?next=${encodeURIComponent(req.originalUrl)}`,
          signOutNext: signedIn ? req.originalUrl : undefined,
        }),
      );
  }

  private userRow(id: string): { id: string; name: string; email: string } | undefined {
    return this.ctx.db.prepare('SELECT id, name, email FROM users WHERE id = ?').get(id) as
      { id: string; name: string; email: string } | undefined;
  }

  /** Creates a code for the user and returns the redirect carrying it. */
  issueCode(p: PendingParams, userId: string): string {
    const orgId = primaryOrgOf(this.ctx, userId);
    if (!orgId) return errorRedirect(p, 'access_denied', 'This account has no workspace.');
    const code = randomSecret();
    this.ctx.db
      .prepare(
        `INSERT INTO oauth_codes (code_hash, client_id, user_id, org_id, challenge, redirect_uri,
          resource, scope, expires_at) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?)`,
      )
      .run(
        hashSecret(code),
        p.clientId,
        userId,
        orgId,
        p.codeChallenge,
        p.redirectUri,
        p.resource,
        p.scope,
        Date.now() + CODE_LIFETIME_MS,
      );
    const url = new URL(p.redirectUri);
    url.searchParams.set('code', code);
    if (p.state !== undefined) url.searchParams.set('state', p.state);
    return url.href;
  }

  /** Answers the consent form: the redirect to send the browser to, or undefined if unknown. */
  decide(requestId: string, allow: boolean, userId: string): string | undefined {
    const hash = hashSecret(requestId);
    const row = this.ctx.db
      .prepare('SELECT params, created_at FROM pending_authorizations WHERE id_hash = ?')
      .get(hash) as { params: string; created_at: number } | undefined;
    if (!row) return undefined;
    this.ctx.db.prepare('DELETE FROM pending_authorizations WHERE id_hash = ?').run(hash);
    if (Date.now() - row.created_at > PENDING_LIFETIME_MS) return undefined;
    const p = JSON.parse(row.params) as PendingParams;
    if (!allow) return errorRedirect(p, 'access_denied', 'The user denied access.');
    return this.issueCode(p, userId);
  }

  private code(client: OAuthClientInformationFull, code: string): CodeRow {
    const row = this.ctx.db
      .prepare('SELECT * FROM oauth_codes WHERE code_hash = ?')
      .get(hashSecret(code)) as CodeRow | undefined;
    if (!row || row.client_id !== client.client_id) {
      throw new InvalidGrantError('The authorization code is not valid.');
    }
    if (row.used) throw new InvalidGrantError('The authorization code was already used.');
    if (row.expires_at < Date.now()) throw new InvalidGrantError('The authorization code expired.');
    return row;
  }

  async challengeForAuthorizationCode(
    client: OAuthClientInformationFull,
    authorizationCode: string,
  ): Promise<string> {
    return this.code(client, authorizationCode).challenge;
  }

  async exchangeAuthorizationCode(
    client: OAuthClientInformationFull,
    authorizationCode: string,
    _codeVerifier?: string,
    redirectUri?: string,
    resource?: URL,
  ): Promise<OAuthTokens> {
    const row = this.code(client, authorizationCode);
    if (redirectUri !== undefined && redirectUri !== row.redirect_uri) {
      throw new InvalidGrantError('redirect_uri does not match the authorization request.');
    }
    if (resource !== undefined && resource.href !== row.resource) {
      throw new InvalidTargetError(
        `The resource does not match the authorization: ${resource.href}`,
      );
    }
    this.ctx.db
      .prepare('UPDATE oauth_codes SET used = 1 WHERE code_hash = ?')
      .run(hashSecret(authorizationCode));
    const token = randomSecret();
    const lifetime = this.ctx.opts.tokenLifetimeSeconds;
    this.ctx.db
      .prepare(
        `INSERT INTO oauth_tokens (token_hash, client_id, user_id, org_id, scope, resource, expires_at,
          created_at) VALUES (?, ?, ?, ?, ?, ?, ?, ?)`,
      )
      .run(
        hashSecret(token),
        client.client_id,
        row.user_id,
        row.org_id,
        row.scope,
        row.resource,
        Date.now() + lifetime * 1000,
        Date.now(),
      );
    return { access_token: token, token_type: 'Bearer', expires_in: lifetime, scope: row.scope };
  }

  async exchangeRefreshToken(): Promise<OAuthTokens> {
    throw new UnsupportedGrantTypeError('This server issues no refresh tokens.');
  }

  async verifyAccessToken(token: string): Promise<AuthInfo> {
    const row = this.ctx.db
      .prepare(
        'SELECT client_id, scope, resource, expires_at FROM oauth_tokens WHERE token_hash = ?',
      )
      .get(hashSecret(token)) as
      { client_id: string; scope: string; resource: string; expires_at: number } | undefined;
    if (!row) throw new InvalidTokenError('Unknown access token.');
    return {
      token,
      clientId: row.client_id,
      scopes: row.scope.split(' '),
      expiresAt: Math.floor(row.expires_at / 1000),
      resource: new URL(row.resource),
    };
  }
}

function errorRedirect(p: PendingParams, error: string, description: string): string {
  const url = new URL(p.redirectUri);
  url.searchParams.set('error', error);
  url.searchParams.set('error_description', description);
  if (p.state !== undefined) url.searchParams.set('state', p.state);
  return url.href;
}

export function oauthMetadata(ctx: Ctx): OAuthMetadata {
  const o = ctx.opts.origin;
  return {
    issuer: o,
    authorization_endpoint: `${o}/oauth/authorize`,
    token_endpoint: `${o}/oauth/token`,
    registration_endpoint: `${o}/oauth/register`,
    response_types_supported: ['code'],
    grant_types_supported: ['authorization_code'],
    code_challenge_methods_supported: ['S256'],
    token_endpoint_auth_methods_supported: ['none'],
    scopes_supported: [SCOPE],
    service_documentation: `${o}/`,
  };
}

export function protectedResourceMetadata(ctx: Ctx): OAuthProtectedResourceMetadata {
  return {
    resource: ctx.mcpUrl,
    authorization_servers: [ctx.opts.origin],
    scopes_supported: [SCOPE],
    bearer_methods_supported: ['header'],
    resource_name: 'Brevora',
  };
}

/** Discovery documents and the authorization, token and registration endpoints. */
export function oauthRouter(ctx: Ctx, provider: Provider): Router {
  const router = express.Router();
  const prm = metadataHandler(protectedResourceMetadata(ctx));
  router.use('/.well-known/oauth-protected-resource/mcp', prm);
  router.use('/.well-known/oauth-protected-resource', prm);
  router.use('/.well-known/oauth-authorization-server', metadataHandler(oauthMetadata(ctx)));
  router.use('/oauth/authorize', authorizationHandler({ provider, rateLimit: false }));
  router.use('/oauth/token', tokenHandler({ provider, rateLimit: false }));
  router.use(
    '/oauth/register',
    clientRegistrationHandler({ clientsStore: provider.clientsStore, rateLimit: false }),
  );
  router.post(
    '/oauth/consent',
    express.urlencoded({ extended: false, limit: '8kb' }),
    (req, res) => {
      const body = (req.body ?? {}) as Record<string, unknown>;
      const requestId = typeof body.request === 'string' ? body.request : '';
      const allow = body.decision === 'allow';
      const user = sessionUser(ctx, req);
      const target = provider.decide(requestId, allow, user?.id ?? DEMO_USER.id);
      if (!target) {
        res
          .status(400)
          .type('text')
          .send(
            'This sign-in request has expired or was already answered. Start again from the app.',
          );
        return;
      }
      res.redirect(302, target);
    },
  );
  return router;
}
