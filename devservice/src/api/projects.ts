import express, { type Router } from 'express';
import type { Ctx } from '../context.js';
import { projectJson, type ProjectRow } from '../records.js';
import { ApiError } from '../util.js';
import { caller, h } from './common.js';

export function projectsRouter(ctx: Ctx): Router {
  const r = express.Router();

  r.get(
    '/projects',
    h((_req, res) => {
      const c = caller(res);
      const rows = ctx.db
        .prepare('SELECT * FROM projects WHERE org_id = ? ORDER BY name COLLATE NOCASE, id')
        .all(c.orgId) as ProjectRow[];
      res.json({ data: rows.map((p) => projectJson(ctx, p)), total: rows.length });
    }),
  );

  r.get(
    '/projects/:id',
    h((req, res) => {
      const c = caller(res);
      const row = ctx.db
        .prepare('SELECT * FROM projects WHERE id = ? AND org_id = ?')
        .get(req.params.id, c.orgId) as ProjectRow | undefined;
      if (!row) throw new ApiError(404, 'Project not found.');
      res.json(projectJson(ctx, row));
    }),
  );

  return r;
}
