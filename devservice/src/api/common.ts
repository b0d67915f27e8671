import type { NextFunction, Request, RequestHandler, Response } from 'express';
import type { Caller, Ctx } from '../context.js';
import { ApiError, newId, nowIso } from '../util.js';

export function caller(res: Response): Caller {
  return res.locals.caller as Caller;
}

/** Wraps a handler so thrown ApiErrors (and rejected promises) reach the error handler. */
export function h(fn: (req: Request, res: Response) => unknown): RequestHandler {
  return (req: Request, res: Response, next: NextFunction) => {
    try {
      const out = fn(req, res);
      if (out instanceof Promise) out.catch(next);
    } catch (e) {
      next(e);
    }
  };
}

export function isActiveMember(ctx: Ctx, orgId: string, userId: string): boolean {
  return !!ctx.db
    .prepare('SELECT 1 FROM memberships WHERE org_id = ? AND user_id = ? AND active = 1')
    .get(orgId, userId);
}

export function requireProject(ctx: Ctx, orgId: string, id: string, status = 404): void {
  const ok = ctx.db.prepare('SELECT 1 FROM projects WHERE id = ? AND org_id = ?').get(id, orgId);
  if (!ok)
    throw new ApiError(
      status,
      status === 404 ? 'Project not found.' : `Project ${id} does not exist.`,
    );
}

export function notify(
  ctx: Ctx,
  n: {
    orgId: string;
    userId: string;
    type: string;
    kind?: string | null;
    title: string;
    body?: string | null;
    taskId?: string | null;
    issueId?: string | null;
    projectId?: string | null;
  },
): void {
  ctx.db
    .prepare(
      `INSERT INTO notifications (id, org_id, user_id, type, kind, title, body, read, created_at,
        task_id, issue_id, project_id) VALUES (?, ?, ?, ?, ?, ?, ?, 0, ?, ?, ?, ?)`,
    )
    .run(
      newId('ntf'),
      n.orgId,
      n.userId,
      n.type,
      n.kind ?? null,
      n.title,
      n.body ?? null,
      nowIso(),
      n.taskId ?? null,
      n.issueId ?? null,
      n.projectId ?? null,
    );
}
