import type { NextFunction, Request, Response } from 'express';
import type { Caller, Ctx } from '../context.js';
import { ApiError, hashSecret } from '../util.js';
import { SCOPE } from '../oauth.js';

interface TokenRow {
  client_id: string;
  user_id: string;
  org_id: string;
  scope: string;
  resource: string;
  expires_at: number;
}

/** Resolves the bearer token to the caller; refuses as the service does. */
export function authenticate(ctx: Ctx, req: Request): Caller {
  const header = req.headers.authorization ?? '';
  const m = /^Bearer\s+(\S+)$/i.exec(header);
  if (!m) throw new ApiError(401, 'Sign in to continue.', 'UNAUTHENTICATED');
  const row = ctx.db
    .prepare(
      'SELECT client_id, user_id, org_id, scope, resource, expires_at FROM oauth_tokens WHERE token_hash = ?',
    )
    .get(hashSecret(m[1] as string)) as TokenRow | undefined;
  if (!row) throw new ApiError(401, 'This access token is not valid.', 'INVALID_TOKEN');
  if (row.expires_at <= Date.now()) {
    throw new ApiError(401, 'Your session has expired. Sign in again.', 'OAUTH_TOKEN_EXPIRED');
  }
  if (row.resource !== ctx.mcpUrl) {
    throw new ApiError(401, 'This access token was issued for another resource.', 'INVALID_TOKEN');
  }
  if (!row.scope.split(' ').includes(SCOPE)) {
    throw new ApiError(403, 'This app is not allowed to use tasks.', 'SCOPE_DENIED');
  }
  const user = ctx.db.prepare('SELECT id, name, email FROM users WHERE id = ?').get(row.user_id) as
    { id: string; name: string; email: string } | undefined;
  if (!user) throw new ApiError(401, 'This account no longer exists.', 'INVALID_TOKEN');
  const org = ctx.db.prepare('SELECT state FROM orgs WHERE id = ?').get(row.org_id) as
    { state: string } | undefined;
  if (!org || org.state === 'DELETED') {
    throw new ApiError(410, 'This workspace has been deleted.', 'ORG_DELETED');
  }
  const membership = ctx.db
    .prepare('SELECT active FROM memberships WHERE org_id = ? AND user_id = ?')
    .get(row.org_id, row.user_id) as { active: number } | undefined;
  if (!membership) {
    throw new ApiError(
      401,
      'You are no longer a member of this workspace.',
      'TOKEN_ORG_MEMBERSHIP_REVOKED',
    );
  }
  if (membership.active !== 1) {
    throw new ApiError(
      403,
      'Your access to this workspace has been deactivated.',
      'MEMBERSHIP_DEACTIVATED',
    );
  }
  return {
    userId: user.id,
    orgId: row.org_id,
    name: user.name,
    email: user.email,
    clientId: row.client_id,
  };
}

export function bearer(ctx: Ctx) {
  return (req: Request, res: Response, next: NextFunction): void => {
    try {
      const c = authenticate(ctx, req);
      // A suspended workspace still tells the app who it is, but serves no work.
      const org = ctx.db.prepare('SELECT state FROM orgs WHERE id = ?').get(c.orgId) as {
        state: string;
      };
      if (
        org.state === 'SUSPENDED' &&
        !(req.method === 'GET' && req.path.startsWith('/organizations/'))
      ) {
        throw new ApiError(403, 'This workspace is suspended.', 'ORG_SUSPENDED');
      }
      res.locals.caller = c;
      next();
    } catch (e) {
      next(e);
    }
  };
}
