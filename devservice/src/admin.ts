import express, { type NextFunction, type Request, type Response, type Router } from 'express';
import type { Ctx } from './context.js';
import { apiErrorHandler } from './api/index.js';
import { h } from './api/common.js';
import { DEMO_ORG, DEMO_USER } from './seed.js';
import { ApiError, hashSecret, newId, nowIso, randomSecret } from './util.js';
import { Body } from './validate.js';
import { SCOPE, primaryOrgOf } from './oauth.js';

const LOOPBACK = new Set(['127.0.0.1', '::1', '::ffff:127.0.0.1']);

function userIdFrom(ctx: Ctx, b: Body): string {
  const email = b.optText('email', 200);
  const userId = b.optId('userId');
  if (email) {
    const row = ctx.db.prepare('SELECT id FROM users WHERE email = ?').get(email) as
      { id: string } | undefined;
    if (!row) throw new ApiError(404, `No user with e-mail ${email}.`);
    return row.id;
  }
  return userId ?? DEMO_USER.id;
}

/** Loopback peer, a Host naming this service on loopback, and a JSON body for anything but a
 * read: a page on another site can then neither post a form nor reach us by rebinding a name. */
function adminRefusal(ctx: Ctx, req: Request): ApiError | undefined {
  const peer = req.socket.remoteAddress ?? '';
  if (!LOOPBACK.has(peer)) return new ApiError(403, 'The admin API answers only on loopback.');
  const port = new URL(ctx.opts.origin).port;
  const host = req.headers.host ?? '';
  if (host !== `localhost:${port}` && host !== `127.0.0.1:${port}`) {
    return new ApiError(403, `The admin API answers only to Host localhost:${port}.`);
  }
  const type = (req.headers['content-type'] ?? '').split(';')[0]!.trim().toLowerCase();
  if (req.method !== 'GET' && req.method !== 'HEAD' && type !== 'application/json') {
    return new ApiError(415, 'Admin calls need Content-Type: application/json.');
  }
  return undefined;
}

/** Test-only controls: fault injection, token expiry, workspace states, reset. */
export function adminRouter(ctx: Ctx): Router {
  const r = express.Router();
  r.use((req: Request, _res: Response, next: NextFunction) => {
    next(adminRefusal(ctx, req));
  });
  r.use(express.json({ limit: '1mb' }));

  r.get('/faults', (_req, res) => {
    res.json(ctx.faults.list());
  });
  r.post(
    '/faults',
    h((req, res) => {
      const b = Body.of(req.body);
      const path = b.text('path', 2000);
      if (!path.startsWith('/')) throw new ApiError(400, 'path must start with "/".');
      const status = b.optInt('status', 100, 599);
      const delayMs = b.optInt('delayMs', 0, 600_000);
      const drop = b.optBool('drop');
      if (status === null && !delayMs && !drop) {
        throw new ApiError(400, 'Give at least one of status, delayMs or drop.');
      }
      const headers = b.raw('headers');
      if (headers !== undefined && (typeof headers !== 'object' || headers === null)) {
        throw new ApiError(400, 'headers must be an object of texts.');
      }
      const rule = ctx.faults.add({
        method: b.optText('method', 10) ?? '*',
        path,
        count: b.optInt('count', 1, 1_000_000) ?? 1,
        status: status ?? undefined,
        body: b.raw('body'),
        headers: headers as Record<string, string> | undefined,
        delayMs: delayMs ?? undefined,
        drop: drop ?? undefined,
      });
      res.status(201).json(rule);
    }),
  );
  r.delete('/faults', (_req, res) => {
    ctx.faults.clear();
    res.status(204).end();
  });

  r.post(
    '/tokens',
    h((req, res) => {
      const b = Body.of(req.body);
      const userId = userIdFrom(ctx, b);
      const orgId = primaryOrgOf(ctx, userId);
      if (!orgId) throw new ApiError(404, 'That user has no workspace.');
      const expiresIn =
        b.optInt('expiresIn', 1, 10 * 365 * 86_400) ?? ctx.opts.tokenLifetimeSeconds;
      const token = randomSecret();
      ctx.db
        .prepare(
          `INSERT INTO oauth_tokens (token_hash, client_id, user_id, org_id, scope, resource,
            expires_at, created_at) VALUES (?, 'devservice-admin', ?, ?, ?, ?, ?, ?)`,
        )
        .run(
          hashSecret(token),
          userId,
          orgId,
          SCOPE,
          ctx.mcpUrl,
          Date.now() + expiresIn * 1000,
          Date.now(),
        );
      const user = ctx.db.prepare('SELECT email, name FROM users WHERE id = ?').get(userId) as {
        email: string;
        name: string;
      };
      const org = ctx.db.prepare('SELECT name FROM orgs WHERE id = ?').get(orgId) as {
        name: string;
      };
      res.status(201).json({
        access_token: token,
        token_type: 'Bearer',
        expires_in: expiresIn,
        scope: SCOPE,
        org_id: orgId,
        org_name: org.name,
        user_id: userId,
        email: user.email,
      });
    }),
  );

  r.post(
    '/tokens/expire',
    h((req, res) => {
      const b = Body.of(req.body);
      const token = b.optText('token', 500);
      const past = Date.now() - 1000;
      const out = token
        ? ctx.db
            .prepare('UPDATE oauth_tokens SET expires_at = ? WHERE token_hash = ?')
            .run(past, hashSecret(token))
        : ctx.db
            .prepare('UPDATE oauth_tokens SET expires_at = ? WHERE user_id = ?')
            .run(past, userIdFrom(ctx, b));
      res.json({ expired: out.changes });
    }),
  );

  r.post(
    '/org',
    h((req, res) => {
      const b = Body.of(req.body);
      const state = b.optEnum('state', ['ACTIVE', 'SUSPENDED', 'DELETED'] as const);
      if (!state) throw new ApiError(400, 'state must be one of ACTIVE, SUSPENDED, DELETED.');
      const orgId = b.optId('orgId') ?? DEMO_ORG.id;
      const out = ctx.db.prepare('UPDATE orgs SET state = ? WHERE id = ?').run(state, orgId);
      if (out.changes === 0) throw new ApiError(404, 'Workspace not found.');
      res.json({ id: orgId, state });
    }),
  );

  r.post(
    '/membership',
    h((req, res) => {
      const b = Body.of(req.body);
      const active = b.optBool('active');
      if (active === null) throw new ApiError(400, 'active must be true or false.');
      const userId = userIdFrom(ctx, b);
      const orgId = b.optId('orgId') ?? DEMO_ORG.id;
      const out = ctx.db
        .prepare('UPDATE memberships SET active = ? WHERE org_id = ? AND user_id = ?')
        .run(active ? 1 : 0, orgId, userId);
      if (out.changes === 0) throw new ApiError(404, 'Membership not found.');
      res.json({ orgId, userId, active });
    }),
  );

  r.post(
    '/ai',
    h((req, res) => {
      const b = Body.of(req.body);
      const limit = b.optInt('dailyLimit', 0, 100_000);
      if (limit !== null) ctx.opts.aiDailyLimit = limit;
      const disabled = b.optBool('disabled');
      if (disabled !== null) ctx.opts.aiDisabled = disabled;
      if (b.optBool('resetUsage')) ctx.db.prepare('DELETE FROM ai_usage').run();
      res.json({ dailyLimit: ctx.opts.aiDailyLimit, disabled: ctx.opts.aiDisabled });
    }),
  );

  // Items arriving in a user's inbox, as the service's own events would add them.
  r.post(
    '/notifications',
    h((req, res) => {
      const outer = Body.of(req.body);
      const userId = userIdFrom(ctx, outer);
      const orgId = primaryOrgOf(ctx, userId);
      if (!orgId) throw new ApiError(404, 'That user has no workspace.');
      const items = outer.raw('notifications');
      if (!Array.isArray(items) || items.length === 0) {
        throw new ApiError(400, 'notifications must be a non-empty list.');
      }
      const insert = ctx.db.prepare(
        `INSERT INTO notifications (id, org_id, user_id, type, kind, title, body, read, created_at,
          task_id, issue_id, project_id) VALUES (?, ?, ?, ?, ?, ?, ?, 0, ?, ?, ?, ?)`,
      );
      const ids = ctx.db.transaction(() =>
        items.map((item) => {
          const b = Body.of(item);
          const id = newId('ntf');
          insert.run(
            id,
            orgId,
            userId,
            b.optText('type', 100) ?? 'UPDATE',
            b.optText('kind', 100),
            b.text('title', 500),
            b.optText('body', 5_000),
            nowIso(),
            b.optId('taskId'),
            b.optId('issueId'),
            b.optId('projectId'),
          );
          return id;
        }),
      )();
      res.status(201).json({ ids });
    }),
  );

  // Tasks finished at a chosen time, as if closed then: tests whose page clock runs ahead of the
  // service's need completions inside the page's week.
  r.post(
    '/completions',
    h((req, res) => {
      const b = Body.of(req.body);
      const ids = b.raw('taskIds');
      if (!Array.isArray(ids) || ids.length === 0 || !ids.every((id) => typeof id === 'string')) {
        throw new ApiError(400, 'taskIds must be a non-empty list of task ids.');
      }
      const at = b.text('at', 40);
      if (Number.isNaN(Date.parse(at))) throw new ApiError(400, 'at must be an ISO 8601 time.');
      const iso = new Date(at).toISOString();
      const update = ctx.db.prepare(
        "UPDATE tasks SET status = 'DONE', completed_at = ?, progress = 100 WHERE id = ?",
      );
      ctx.db.transaction(() => {
        const missing = (ids as string[]).filter((id) => update.run(iso, id).changes === 0);
        if (missing.length > 0) throw new ApiError(404, `No task ${missing.join(', ')}.`);
      })();
      res.json({ taskIds: ids, completedAt: iso });
    }),
  );

  // What the feedback endpoint received, newest first, as stored.
  r.get('/feedback', (_req, res) => {
    res.json(
      ctx.db
        .prepare(
          `SELECT id, org_id AS orgId, user_id AS userId, type, title, description, page, app,
             app_version AS appVersion, platform, created_at AS createdAt
           FROM feedback ORDER BY created_at DESC, rowid DESC`,
        )
        .all(),
    );
  });

  r.post(
    '/members',
    h((req, res) => {
      const b = Body.of(req.body);
      const name = b.text('name', 200);
      const email = b.text('email', 200);
      const projectId = b.text('projectId', 100);
      const agent = b.optBool('agent') ?? false;
      const project = ctx.db.prepare('SELECT org_id FROM projects WHERE id = ?').get(projectId) as
        { org_id: string } | undefined;
      if (!project) throw new ApiError(404, `No project ${projectId}.`);
      const known = ctx.db.prepare('SELECT id FROM users WHERE email = ?').get(email) as
        { id: string } | undefined;
      const id = known?.id ?? newId('usr');
      const add = ctx.db.transaction(() => {
        if (!known) {
          ctx.db
            .prepare(
              'INSERT INTO users (id, name, email, is_agent, created_at) VALUES (?, ?, ?, ?, ?)',
            )
            .run(id, name, email, agent ? 1 : 0, nowIso());
        }
        ctx.db
          .prepare(
            'INSERT OR IGNORE INTO memberships (org_id, user_id, role, active) VALUES (?, ?, ?, 1)',
          )
          .run(project.org_id, id, agent ? 'AGENT' : 'MEMBER');
        ctx.db
          .prepare('INSERT OR IGNORE INTO project_members (project_id, user_id) VALUES (?, ?)')
          .run(projectId, id);
      });
      add();
      res.status(201).json({ id, name, email, projectId });
    }),
  );

  // Many plain tasks at once in one project, for lists longer than a page and for benchmarks.
  r.post(
    '/tasks',
    h((req, res) => {
      const b = Body.of(req.body);
      const projectId = b.text('projectId', 100);
      const count = b.optInt('count', 1, 5000);
      if (count === null) throw new ApiError(400, 'count must be a whole number from 1 to 5000.');
      const prefix = b.optText('titlePrefix', 200) ?? 'Task';
      const dueDate = b.optDate('dueDate');
      const assigneeId = b.optId('assigneeId');
      const project = ctx.db.prepare('SELECT org_id FROM projects WHERE id = ?').get(projectId) as
        { org_id: string } | undefined;
      if (!project) throw new ApiError(404, `No project ${projectId}.`);
      const insert = ctx.db.prepare(
        `INSERT INTO tasks (id, org_id, project_id, title, status, priority, due_date, progress,
          assignee_id, creator_id, created_at, updated_at)
         VALUES (?, ?, ?, ?, 'TODO', 'MEDIUM', ?, 0, ?, ?, ?, ?)`,
      );
      const ids: string[] = [];
      ctx.db.transaction(() => {
        for (let i = 1; i <= count; i++) {
          const id = newId('tsk');
          const now = nowIso();
          insert.run(
            id,
            project.org_id,
            projectId,
            `${prefix} ${i}`,
            dueDate,
            assigneeId,
            DEMO_USER.id,
            now,
            now,
          );
          ids.push(id);
        }
      })();
      res.status(201).json({ ids });
    }),
  );

  r.post('/reset', (_req, res) => {
    ctx.reset();
    res.json({ ok: true });
  });

  r.use((req: Request, _res: Response, next: NextFunction) => {
    next(new ApiError(404, `No such admin endpoint: ${req.method} /__admin${req.path}`));
  });
  r.use(apiErrorHandler(ctx));
  return r;
}
