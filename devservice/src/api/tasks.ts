import express, { type Router } from 'express';
import type { Ctx } from '../context.js';
import { loadTask, TASK_SELECT, taskJson, type TaskRow } from '../records.js';
import { addDays, ApiError, newId, nowIso } from '../util.js';
import { Body, PRIORITIES, queryDate, queryInt, queryText, TASK_STATUSES } from '../validate.js';
import { caller, h, isActiveMember, notify, requireProject } from './common.js';

const ORDER = `ORDER BY t.due_date IS NULL, t.due_date,
  CASE t.priority WHEN 'CRITICAL' THEN 0 WHEN 'HIGH' THEN 1 WHEN 'MEDIUM' THEN 2 ELSE 3 END,
  t.created_at, t.id`;

/** Start of a local calendar day as an ISO instant, for comparing with completion times. */
function dayStartIso(key: string): string {
  const [y, m, d] = key.split('-').map(Number) as [number, number, number];
  return new Date(y, m - 1, d).toISOString();
}

const likeEscape = (s: string): string => s.replace(/[\\%_]/g, (c) => `\\${c}`);

/** The next due date of a recurring task, from its rule. */
export function nextOccurrence(rule: string, due: string): string {
  const freq = /FREQ=(\w+)/.exec(rule)?.[1];
  const interval = Number(/INTERVAL=(\d+)/.exec(rule)?.[1] ?? 1);
  if (freq === 'DAILY') return addDays(due, interval);
  if (freq === 'MONTHLY') {
    const [y, m, d] = due.split('-').map(Number) as [number, number, number];
    const target = new Date(y, m - 1 + interval, 1);
    const last = new Date(target.getFullYear(), target.getMonth() + 1, 0).getDate();
    return addDays(
      `${target.getFullYear()}-${String(target.getMonth() + 1).padStart(2, '0')}-01`,
      Math.min(d, last) - 1,
    );
  }
  return addDays(due, 7 * interval);
}

export function tasksRouter(ctx: Ctx): Router {
  const r = express.Router();
  const db = ctx.db;

  const isAgent = (userId: string): boolean =>
    (
      db.prepare('SELECT is_agent FROM users WHERE id = ?').get(userId) as
        { is_agent: number } | undefined
    )?.is_agent === 1;

  const checkAssignee = (orgId: string, id: string): void => {
    if (!isActiveMember(ctx, orgId, id)) {
      throw new ApiError(400, `assigneeId ${id} is not a member of this workspace.`);
    }
  };

  r.get(
    '/tasks/mine',
    h((req, res) => {
      const c = caller(res);
      const q = req.query as Record<string, unknown>;
      const limit = queryInt(q, 'limit', 50, 1, 1000);
      const search = queryText(q, 'search');
      const since = queryDate(q, 'includeDoneSince');
      const params: unknown[] = [c.orgId, c.userId];
      let where = 't.org_id = ? AND t.assignee_id = ?';
      if (since) {
        where += ` AND (t.status != 'DONE' OR t.completed_at >= ?)`;
        params.push(dayStartIso(since));
      } else where += ` AND t.status != 'DONE'`;
      if (search) {
        where += ` AND (t.title LIKE ? ESCAPE '\\' OR t.description LIKE ? ESCAPE '\\')`;
        const like = `%${likeEscape(search)}%`;
        params.push(like, like);
      }
      const rows = db
        .prepare(`${TASK_SELECT} WHERE ${where} ${ORDER} LIMIT ?`)
        .all(...params, limit) as TaskRow[];
      res.json(rows.map(taskJson));
    }),
  );

  r.get(
    '/tasks/delegated-to-agents',
    h((req, res) => {
      const c = caller(res);
      const q = req.query as Record<string, unknown>;
      const limit = queryInt(q, 'limit', 25, 1, 500);
      const since = queryDate(q, 'includeDoneSince');
      const params: unknown[] = [c.orgId, c.userId];
      let where = 't.org_id = ? AND t.delegated_by = ? AND a.is_agent = 1';
      if (since) {
        where += ` AND (t.status != 'DONE' OR t.completed_at >= ?)`;
        params.push(dayStartIso(since));
      }
      const rows = db
        .prepare(
          `${TASK_SELECT} WHERE ${where} ORDER BY CASE t.status WHEN 'BLOCKED' THEN 0
            WHEN 'IN_PROGRESS' THEN 1 WHEN 'REVIEW' THEN 2 WHEN 'TODO' THEN 3 ELSE 4 END,
            t.updated_at DESC, t.id LIMIT ?`,
        )
        .all(...params, limit) as TaskRow[];
      res.json(rows.map(taskJson));
    }),
  );

  r.get(
    '/tasks',
    h((req, res) => {
      const c = caller(res);
      const q = req.query as Record<string, unknown>;
      const projectId = queryText(q, 'projectId');
      const parentId = queryText(q, 'parentId');
      if (!projectId && !parentId) throw new ApiError(400, 'projectId or parentId is required.');
      if (projectId) requireProject(ctx, c.orgId, projectId);
      if (parentId) {
        if (!loadTask(ctx, c.orgId, parentId)) throw new ApiError(404, 'Task not found.');
        const params: unknown[] = [c.orgId, parentId];
        let where = 't.org_id = ? AND t.parent_id = ?';
        if (projectId) {
          where += ' AND t.project_id = ?';
          params.push(projectId);
        }
        const rows = db
          .prepare(`${TASK_SELECT} WHERE ${where} ORDER BY t.created_at, t.id`)
          .all(...params) as TaskRow[];
        res.json(rows.map(taskJson));
        return;
      }
      const page = queryInt(q, 'page', 1, 1, 100_000);
      const limit = queryInt(q, 'limit', 200, 1, 500);
      const total = (
        db
          .prepare('SELECT COUNT(*) AS n FROM tasks WHERE org_id = ? AND project_id = ?')
          .get(c.orgId, projectId) as { n: number }
      ).n;
      const rows = db
        .prepare(
          `${TASK_SELECT} WHERE t.org_id = ? AND t.project_id = ? ORDER BY t.created_at, t.id
           LIMIT ? OFFSET ?`,
        )
        .all(c.orgId, projectId, limit, (page - 1) * limit) as TaskRow[];
      res.json({ data: rows.map(taskJson), total, page, limit });
    }),
  );

  r.post(
    '/tasks',
    h((req, res) => {
      const c = caller(res);
      const b = Body.of(req.body);
      if (!b.has('projectId')) throw new ApiError(400, 'projectId is required.');
      const projectId = b.optId('projectId');
      if (!projectId) throw new ApiError(400, 'projectId is required.');
      requireProject(ctx, c.orgId, projectId, 400);
      const title = b.text('title', 500);
      const description = b.optText('description', 20_000);
      const status = b.optEnum('status', TASK_STATUSES) ?? 'TODO';
      const priority = b.optEnum('priority', PRIORITIES) ?? 'MEDIUM';
      const dueDate = b.optDate('dueDate');
      const parentId = b.optId('parentId');
      const assigneeId = b.optId('assigneeId');
      const sourceUrl = b.optUrl('sourceUrl');
      if (parentId) {
        const parent = loadTask(ctx, c.orgId, parentId);
        if (!parent) throw new ApiError(400, `parentId ${parentId} does not exist.`);
        if (parent.project_id !== projectId) {
          throw new ApiError(400, 'A subtask must be in the same project as its parent.');
        }
      }
      if (assigneeId) checkAssignee(c.orgId, assigneeId);
      const id = newId('tsk');
      const now = nowIso();
      db.prepare(
        `INSERT INTO tasks (id, org_id, project_id, title, description, status, priority, due_date,
          progress, completed_at, parent_id, assignee_id, creator_id, delegated_by, source_url,
          created_at, updated_at) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)`,
      ).run(
        id,
        c.orgId,
        projectId,
        title,
        description,
        status,
        priority,
        dueDate,
        status === 'DONE' ? 100 : 0,
        status === 'DONE' ? now : null,
        parentId,
        assigneeId,
        c.userId,
        assigneeId && assigneeId !== c.userId && isAgent(assigneeId) ? c.userId : null,
        sourceUrl,
        now,
        now,
      );
      if (assigneeId && assigneeId !== c.userId) {
        notify(ctx, {
          orgId: c.orgId,
          userId: assigneeId,
          type: 'TASK_ASSIGNED',
          title: `You were assigned ${title}`,
          body: `${c.name} assigned this task to you.`,
          taskId: id,
          projectId,
        });
      }
      res.status(201).json(taskJson(loadTask(ctx, c.orgId, id) as TaskRow));
    }),
  );

  r.put(
    '/tasks/:id',
    h((req, res) => {
      const c = caller(res);
      const id = req.params.id as string;
      const task = loadTask(ctx, c.orgId, id);
      if (!task) throw new ApiError(404, 'Task not found.');
      const b = Body.of(req.body);
      const sets: string[] = [];
      const vals: unknown[] = [];
      const set = (col: string, v: unknown): void => {
        sets.push(`${col} = ?`);
        vals.push(v);
      };
      if (b.has('title')) set('title', b.text('title', 500));
      if (b.has('description')) set('description', b.optText('description', 20_000));
      if (b.has('dueDate')) set('due_date', b.optDate('dueDate'));
      if (b.has('priority')) {
        const p = b.optEnum('priority', PRIORITIES);
        if (!p) throw new ApiError(400, 'priority must be one of LOW, MEDIUM, HIGH, CRITICAL.');
        set('priority', p);
      }
      const progress = b.optInt('progress', 0, 100);
      let status = task.status;
      if (b.has('status')) {
        const s = b.optEnum('status', TASK_STATUSES);
        if (!s) throw new ApiError(400, `status must be one of ${TASK_STATUSES.join(', ')}.`);
        status = s;
        set('status', s);
        if (s === 'DONE' && task.status !== 'DONE') set('completed_at', nowIso());
        if (s !== 'DONE') set('completed_at', null);
      }
      if (progress !== null) set('progress', progress);
      else if (status === 'DONE' && task.status !== 'DONE') set('progress', 100);
      else if (status !== 'DONE' && task.status === 'DONE')
        set('progress', Math.min(task.progress, 90));
      let newAssignee: string | null | undefined;
      if (b.has('assigneeId')) {
        newAssignee = b.optId('assigneeId');
        if (newAssignee) checkAssignee(c.orgId, newAssignee);
        set('assignee_id', newAssignee);
        set(
          'delegated_by',
          newAssignee && newAssignee !== c.userId && isAgent(newAssignee) ? c.userId : null,
        );
      }
      if (sets.length === 0) throw new ApiError(400, 'Nothing to update: send at least one field.');
      set('updated_at', nowIso());
      db.transaction(() => {
        db.prepare(`UPDATE tasks SET ${sets.join(', ')} WHERE id = ?`).run(...vals, id);
        // Completing a recurring task schedules its next occurrence.
        if (status === 'DONE' && task.status !== 'DONE' && task.recurring_rule && task.due_date) {
          const now = nowIso();
          db.prepare(
            `INSERT INTO tasks (id, org_id, project_id, title, description, status, priority, due_date,
              progress, parent_id, assignee_id, creator_id, delegated_by, source_url, recurring_rule,
              created_at, updated_at)
             SELECT ?, org_id, project_id, title, description, 'TODO', priority, ?, 0, parent_id,
              assignee_id, creator_id, delegated_by, source_url, recurring_rule, ?, ?
             FROM tasks WHERE id = ?`,
          ).run(newId('tsk'), nextOccurrence(task.recurring_rule, task.due_date), now, now, id);
          db.prepare('UPDATE tasks SET recurring_rule = NULL WHERE id = ?').run(id);
        }
      })();
      if (newAssignee && newAssignee !== c.userId && newAssignee !== task.assignee_id) {
        notify(ctx, {
          orgId: c.orgId,
          userId: newAssignee,
          type: 'TASK_ASSIGNED',
          title: `You were assigned ${task.title}`,
          body: `${c.name} assigned this task to you.`,
          taskId: id,
          projectId: task.project_id,
        });
      }
      res.json(taskJson(loadTask(ctx, c.orgId, id) as TaskRow));
    }),
  );

  r.delete(
    '/tasks/:id',
    h((req, res) => {
      const c = caller(res);
      const id = req.params.id as string;
      if (!loadTask(ctx, c.orgId, id)) throw new ApiError(404, 'Task not found.');
      const blobs = db
        .prepare(
          `WITH RECURSIVE sub(id) AS (SELECT ? UNION ALL SELECT t.id FROM tasks t JOIN sub ON t.parent_id = sub.id)
           SELECT blob_name FROM attachments WHERE task_id IN (SELECT id FROM sub)`,
        )
        .all(id) as Array<{ blob_name: string }>;
      db.prepare('DELETE FROM tasks WHERE id = ?').run(id);
      for (const b of blobs) ctx.blobs.remove(b.blob_name);
      res.status(204).end();
    }),
  );

  return r;
}
