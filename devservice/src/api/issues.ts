import express, { type Router } from 'express';
import type { Ctx } from '../context.js';
import { issueJson, type IssueRow } from '../records.js';
import { ApiError, newId, nowIso } from '../util.js';
import { Body, ISSUE_STATUSES, ISSUE_TYPES, PRIORITIES, queryInt, queryText } from '../validate.js';
import { caller, h, requireProject } from './common.js';

const CLOSED = ['RESOLVED', 'CLOSED', 'WONT_FIX'];

/** The status changes an issue allows. */
export const ISSUE_TRANSITIONS: Record<string, string[]> = {
  OPEN: ['INVESTIGATING', 'DEFERRED', 'WONT_FIX'],
  INVESTIGATING: ['BLOCKED', 'RESOLVED', 'WONT_FIX', 'DEFERRED'],
  BLOCKED: ['INVESTIGATING', 'WONT_FIX', 'DEFERRED'],
  RESOLVED: ['CLOSED', 'INVESTIGATING'],
  DEFERRED: ['OPEN', 'INVESTIGATING'],
  CLOSED: [],
  WONT_FIX: [],
};

const label = (s: string): string =>
  s === 'WONT_FIX' ? "Won't fix" : s.charAt(0) + s.slice(1).toLowerCase().replace(/_/g, ' ');

export function loadIssue(ctx: Ctx, orgId: string, id: string): IssueRow {
  const row = ctx.db.prepare('SELECT * FROM issues WHERE id = ? AND org_id = ?').get(id, orgId) as
    IssueRow | undefined;
  if (!row) throw new ApiError(404, 'Issue not found.');
  return row;
}

function checkRevision(b: Body, row: IssueRow | { update_revision: number }, what: string): void {
  if (!b.has('expectedUpdateRevision')) return;
  const expected = b.optInt('expectedUpdateRevision', 0, Number.MAX_SAFE_INTEGER);
  if (expected !== row.update_revision) {
    throw new ApiError(
      409,
      `Someone else changed this ${what} since you loaded it. Reload it and try again.`,
      'STALE_UPDATE_REVISION',
      { currentRevision: row.update_revision },
    );
  }
}
export { checkRevision };

export function issuesRouter(ctx: Ctx): Router {
  const r = express.Router();
  const db = ctx.db;

  r.get(
    '/issues',
    h((req, res) => {
      const c = caller(res);
      const q = req.query as Record<string, unknown>;
      const limit = queryInt(q, 'limit', 500, 1, 1000);
      const where = ['org_id = ?'];
      const params: unknown[] = [c.orgId];
      const listFilter = (key: string, col: string, allowed?: readonly string[]): void => {
        const v = queryText(q, key);
        if (!v) return;
        const values = v
          .split(',')
          .map((s) => s.trim())
          .filter(Boolean);
        if (allowed) {
          const bad = values.find((x) => !allowed.includes(x));
          if (bad) throw new ApiError(400, `${key} must be among ${allowed.join(', ')}.`);
        }
        where.push(`${col} IN (${values.map(() => '?').join(', ')})`);
        params.push(...values);
      };
      listFilter('status', 'status', ISSUE_STATUSES);
      listFilter('severity', 'severity', PRIORITIES);
      listFilter('type', 'type', ISSUE_TYPES);
      listFilter('ownerId', 'owner_id');
      listFilter('reporterId', 'reporter_id');
      const projectId = queryText(q, 'projectId');
      if (projectId === 'none') where.push('project_id IS NULL');
      else if (projectId) listFilter('projectId', 'project_id');
      const w = where.join(' AND ');
      const total = (
        db.prepare(`SELECT COUNT(*) AS n FROM issues WHERE ${w}`).get(...params) as {
          n: number;
        }
      ).n;
      // When the list is cut, the most severe issues are kept.
      const rows = db
        .prepare(
          `SELECT * FROM issues WHERE ${w} ORDER BY CASE severity WHEN 'CRITICAL' THEN 0
            WHEN 'HIGH' THEN 1 WHEN 'MEDIUM' THEN 2 ELSE 3 END, reported_at DESC, id LIMIT ?`,
        )
        .all(...params, limit) as IssueRow[];
      res.json({ issues: rows.map((i) => issueJson(ctx, i)), total });
    }),
  );

  r.get(
    '/issues/:id',
    h((req, res) => {
      const c = caller(res);
      res.json(issueJson(ctx, loadIssue(ctx, c.orgId, req.params.id as string)));
    }),
  );

  r.post(
    '/issues',
    h((req, res) => {
      const c = caller(res);
      const b = Body.of(req.body);
      const title = b.text('title', 300);
      const type = b.optEnum('type', ISSUE_TYPES) ?? 'OTHER';
      const severity = b.optEnum('severity', PRIORITIES) ?? 'MEDIUM';
      const projectId = b.optId('projectId');
      if (projectId) requireProject(ctx, c.orgId, projectId, 400);
      const description = b.optText('description', 20_000);
      const id = newId('iss');
      db.prepare(
        `INSERT INTO issues (id, org_id, project_id, title, description, type, severity, status,
          reported_at, update_revision, reporter_id, owner_id)
         VALUES (?, ?, ?, ?, ?, ?, ?, 'OPEN', ?, 1, ?, ?)`,
      ).run(
        id,
        c.orgId,
        projectId,
        title,
        description,
        type,
        severity,
        nowIso(),
        c.userId,
        c.userId,
      );
      res.status(201).json(issueJson(ctx, loadIssue(ctx, c.orgId, id)));
    }),
  );

  r.put(
    '/issues/:id',
    h((req, res) => {
      const c = caller(res);
      const row = loadIssue(ctx, c.orgId, req.params.id as string);
      const b = Body.of(req.body);
      checkRevision(b, row, 'issue');
      const sets: string[] = [];
      const vals: unknown[] = [];
      const set = (col: string, v: unknown): void => {
        sets.push(`${col} = ?`);
        vals.push(v);
      };
      if (b.has('title')) set('title', b.text('title', 300));
      if (b.has('description')) set('description', b.optText('description', 20_000));
      if (b.has('severity')) {
        const s = b.optEnum('severity', PRIORITIES);
        if (!s) throw new ApiError(400, `severity must be one of ${PRIORITIES.join(', ')}.`);
        set('severity', s);
      }
      if (b.has('type')) {
        const t = b.optEnum('type', ISSUE_TYPES);
        if (!t) throw new ApiError(400, `type must be one of ${ISSUE_TYPES.join(', ')}.`);
        set('type', t);
      }
      if (b.has('status')) {
        const s = b.optEnum('status', ISSUE_STATUSES);
        if (!s) throw new ApiError(400, `status must be one of ${ISSUE_STATUSES.join(', ')}.`);
        if (s !== row.status) {
          if (!(ISSUE_TRANSITIONS[row.status] ?? []).includes(s)) {
            throw new ApiError(
              400,
              `An issue cannot move from ${label(row.status)} to ${label(s)}.`,
              'INVALID_TRANSITION',
            );
          }
          set('status', s);
          if (s === 'RESOLVED' || s === 'WONT_FIX') set('resolved_at', nowIso());
          if (!CLOSED.includes(s)) {
            set('resolved_at', null);
            set('resolution', null);
          }
        }
      }
      if (sets.length === 0) throw new ApiError(400, 'Nothing to update: send at least one field.');
      sets.push('update_revision = update_revision + 1');
      db.prepare(`UPDATE issues SET ${sets.join(', ')} WHERE id = ?`).run(...vals, row.id);
      res.json(issueJson(ctx, loadIssue(ctx, c.orgId, row.id)));
    }),
  );

  r.post(
    '/issues/:id/resolve',
    h((req, res) => {
      const c = caller(res);
      const row = loadIssue(ctx, c.orgId, req.params.id as string);
      const b = Body.of(req.body);
      checkRevision(b, row, 'issue');
      const status = b.optEnum('status', ['RESOLVED', 'WONT_FIX'] as const) ?? 'RESOLVED';
      const resolution = b.optText('resolution', 5000);
      if (CLOSED.includes(row.status)) {
        throw new ApiError(409, `This issue is already ${label(row.status).toLowerCase()}.`);
      }
      db.prepare(
        `UPDATE issues SET status = ?, resolution = ?, resolved_at = ?,
          update_revision = update_revision + 1 WHERE id = ?`,
      ).run(status, resolution?.trim() || null, nowIso(), row.id);
      res.json(issueJson(ctx, loadIssue(ctx, c.orgId, row.id)));
    }),
  );

  return r;
}
