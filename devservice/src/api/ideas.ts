import express, { type Router } from 'express';
import type { Caller, Ctx } from '../context.js';
import { ideaJson, loadTask, taskJson, type IdeaRow, type TaskRow } from '../records.js';
import { ApiError, newId, nowIso } from '../util.js';
import { Body, IDEA_STATUSES, queryText } from '../validate.js';
import { spend } from './ai.js';
import { caller, h, requireProject } from './common.js';
import { checkRevision } from './issues.js';

/** The status changes an idea allows (promotion is its own action). */
export const IDEA_TRANSITIONS: Record<string, string[]> = {
  NEW: ['EXPLORING', 'PARKED', 'DROPPED'],
  EXPLORING: ['PARKED', 'DROPPED'],
  PARKED: ['NEW', 'EXPLORING', 'DROPPED'],
  PROMOTED: [],
  DROPPED: [],
};

const BIG_WORDS =
  /\b(platform|portal|offline|rewrite|every|all teams|company-wide|new product|migrat\w*|board)\b/i;

/** A review of the idea from plain rules over its text and context. */
export function reviewIdea(idea: IdeaRow, projectName: string | null): Record<string, unknown> {
  const desc = (idea.description ?? '').trim();
  const words = `${idea.title} ${desc}`.split(/\s+/).filter(Boolean).length;
  const big = BIG_WORDS.test(`${idea.title} ${desc}`);
  const route = big ? 'proposal' : desc.length >= 20 || projectName ? 'task' : 'park';
  const questions: string[] = [];
  if (!desc) questions.push('What problem does this solve, and for whom?');
  if (!projectName) questions.push('Which project or team would own it?');
  if (big) questions.push('What would a small first step look like?');
  questions.push('How will you know it worked?');
  return {
    critique:
      words < 8
        ? `"${idea.title}" is promising but stated very briefly; the value is not yet clear.`
        : `"${idea.title}" is concrete enough to judge${big ? ', but its reach goes beyond one team' : ' and small enough to try'}.`,
    strategicAlignment: projectName
      ? `Fits the current work in ${projectName}.`
      : 'Not tied to a project yet, so its fit with current priorities is unclear.',
    questions,
    nextStep:
      route === 'task'
        ? 'Turn it into a task with an owner and a date, and try it for two weeks.'
        : route === 'proposal'
          ? 'Write a one-page proposal with the expected cost and benefit for the next planning round.'
          : 'Park it and revisit when the current commitments are done.',
    recommendedRoute: route,
    routeReason:
      route === 'task'
        ? 'Small, clear and owned by one team.'
        : route === 'proposal'
          ? 'It needs a decision and budget across teams.'
          : 'Too little is known yet to act on it.',
  };
}

export function ideasRouter(ctx: Ctx): Router {
  const r = express.Router();
  const db = ctx.db;

  const visible = (c: Caller, id: string): IdeaRow => {
    const row = db
      .prepare(
        `SELECT * FROM ideas WHERE id = ? AND org_id = ? AND (author_id = ? OR visibility != 'PRIVATE')`,
      )
      .get(id, c.orgId, c.userId) as IdeaRow | undefined;
    if (!row) throw new ApiError(404, 'Idea not found.');
    return row;
  };

  r.get(
    '/ideas',
    h((req, res) => {
      const c = caller(res);
      const scope = queryText(req.query as Record<string, unknown>, 'scope');
      if (scope && scope !== 'mine' && scope !== 'general') {
        throw new ApiError(400, 'scope must be "mine" or "general".');
      }
      const extra =
        scope === 'mine'
          ? ' AND author_id = ?'
          : scope === 'general'
            ? ' AND project_id IS NULL'
            : '';
      const rows = db
        .prepare(
          `SELECT * FROM ideas WHERE org_id = ? AND (author_id = ? OR visibility != 'PRIVATE')${extra}
           ORDER BY created_at DESC, id DESC`,
        )
        .all(c.orgId, c.userId, ...(scope === 'mine' ? [c.userId] : [])) as IdeaRow[];
      res.json(rows.map((i) => ideaJson(ctx, i)));
    }),
  );

  r.get(
    '/ideas/:id',
    h((req, res) => {
      res.json(ideaJson(ctx, visible(caller(res), req.params.id as string)));
    }),
  );

  r.post(
    '/ideas',
    h((req, res) => {
      const c = caller(res);
      const b = Body.of(req.body);
      const title = b.text('title', 500);
      const description = b.optText('description', 20_000);
      const projectId = b.optId('projectId');
      if (projectId) requireProject(ctx, c.orgId, projectId, 400);
      const sourceUrl = b.optUrl('sourceUrl');
      const id = newId('ida');
      db.prepare(
        `INSERT INTO ideas (id, org_id, author_id, title, description, status, project_id, source_url,
          visibility, update_revision, created_at) VALUES (?, ?, ?, ?, ?, 'NEW', ?, ?, 'PRIVATE', 1, ?)`,
      ).run(id, c.orgId, c.userId, title, description, projectId, sourceUrl, nowIso());
      res.status(201).json(ideaJson(ctx, visible(c, id)));
    }),
  );

  r.put(
    '/ideas/:id',
    h((req, res) => {
      const c = caller(res);
      const row = visible(c, req.params.id as string);
      const b = Body.of(req.body);
      checkRevision(b, row, 'idea');
      const status = b.optEnum('status', IDEA_STATUSES);
      if (!status) throw new ApiError(400, `status must be one of ${IDEA_STATUSES.join(', ')}.`);
      if (status === 'PROMOTED') {
        throw new ApiError(400, 'Promote an idea with the promote action.');
      }
      if (status !== row.status && !(IDEA_TRANSITIONS[row.status] ?? []).includes(status)) {
        throw new ApiError(
          400,
          `An idea cannot move from ${row.status.toLowerCase()} to ${status.toLowerCase()}.`,
          'INVALID_TRANSITION',
        );
      }
      db.prepare(
        `UPDATE ideas SET status = ?, update_revision = update_revision + 1,
          debate_opened_at = CASE WHEN ? = 'EXPLORING' AND debate_opened_at IS NULL THEN ? ELSE debate_opened_at END
         WHERE id = ?`,
      ).run(status, status, nowIso(), row.id);
      res.json(ideaJson(ctx, visible(c, row.id)));
    }),
  );

  r.post(
    '/ideas/:id/feedback',
    h((req, res) => {
      const c = caller(res);
      const row = visible(c, req.params.id as string);
      const project = row.project_id
        ? (db.prepare('SELECT name FROM projects WHERE id = ?').get(row.project_id) as
            { name: string } | undefined)
        : undefined;
      const a = spend(ctx, c, 'idea-feedback');
      const feedback = reviewIdea(row, project?.name ?? null);
      db.prepare(
        `UPDATE ideas SET ai_feedback = ?, ai_route = ?, update_revision = update_revision + 1 WHERE id = ?`,
      ).run(JSON.stringify(feedback), feedback.recommendedRoute, row.id);
      res.json({ feedback, idea: ideaJson(ctx, visible(c, row.id)), ...a });
    }),
  );

  r.post(
    '/ideas/:id/promote',
    h((req, res) => {
      const c = caller(res);
      const row = visible(c, req.params.id as string);
      const b = Body.of(req.body);
      const target = b.optText('target', 40) ?? 'task';
      if (target !== 'task') throw new ApiError(400, 'Ideas can only be promoted to a task here.');
      const projectId = b.optId('projectId');
      if (!projectId) throw new ApiError(400, 'projectId is required to promote to a task.');
      requireProject(ctx, c.orgId, projectId, 400);
      if (row.status === 'PROMOTED' || row.status === 'DROPPED') {
        throw new ApiError(409, `This idea is already ${row.status.toLowerCase()}.`);
      }
      const taskId = newId('tsk');
      const now = nowIso();
      db.transaction(() => {
        db.prepare(
          `INSERT INTO tasks (id, org_id, project_id, title, description, status, priority, progress,
            assignee_id, creator_id, source_url, created_at, updated_at)
           VALUES (?, ?, ?, ?, ?, 'TODO', 'MEDIUM', 0, ?, ?, ?, ?, ?)`,
        ).run(
          taskId,
          c.orgId,
          projectId,
          row.title,
          row.description,
          c.userId,
          c.userId,
          row.source_url,
          now,
          now,
        );
        db.prepare(
          `UPDATE ideas SET status = 'PROMOTED', promoted_task_id = ?, project_id = COALESCE(project_id, ?),
            update_revision = update_revision + 1 WHERE id = ?`,
        ).run(taskId, projectId, row.id);
      })();
      res.json({
        target: 'task',
        idea: ideaJson(ctx, visible(c, row.id)),
        task: taskJson(loadTask(ctx, c.orgId, taskId) as TaskRow),
      });
    }),
  );

  return r;
}
