import express, { type Router } from 'express';
import type { Ctx } from '../context.js';
import { makeLogoSvg } from '../files.js';
import { ApiError } from '../util.js';
import { caller, h } from './common.js';

const LOGO_COLORS = ['#4F46E5', '#0EA5E9', '#10B981', '#F59E0B', '#EC4899', '#8B5CF6'];

export function orgRouter(ctx: Ctx): Router {
  const r = express.Router();

  r.get(
    '/organizations/current',
    h((_req, res) => {
      const c = caller(res);
      const org = ctx.db.prepare('SELECT id, name, state FROM orgs WHERE id = ?').get(c.orgId) as {
        id: string;
        name: string;
        state: string;
      };
      const role = ctx.db
        .prepare('SELECT role FROM memberships WHERE org_id = ? AND user_id = ?')
        .get(c.orgId, c.userId) as { role: string };
      res.json({
        id: org.id,
        name: org.name,
        logo: `/api/organizations/${encodeURIComponent(org.id)}/logo`,
        status: org.state,
        currentUser: { id: c.userId, name: c.name, email: c.email, role: role.role },
      });
    }),
  );

  r.get(
    '/organizations/:id/logo',
    h((req, res) => {
      const c = caller(res);
      if (req.params.id !== c.orgId) throw new ApiError(404, 'Workspace not found.');
      const org = ctx.db.prepare('SELECT name FROM orgs WHERE id = ?').get(c.orgId) as {
        name: string;
      };
      let sum = 0;
      for (const ch of c.orgId) sum += ch.charCodeAt(0);
      res
        .type('image/svg+xml')
        .setHeader('Cache-Control', 'private, max-age=3600')
        .send(makeLogoSvg(org.name, LOGO_COLORS[sum % LOGO_COLORS.length] as string));
    }),
  );

  return r;
}
