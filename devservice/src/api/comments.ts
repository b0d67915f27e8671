import express, { type Router } from 'express';
import type { Caller, Ctx } from '../context.js';
import { commentJson, loadTask, type CommentRow } from '../records.js';
import { ApiError, escapeHtml, newId, nowIso } from '../util.js';
import { Body, queryText } from '../validate.js';
import { caller, h, notify } from './common.js';
import { loadIssue } from './issues.js';

interface Member {
  id: string;
  name: string;
}

/**
 * The members named by "@Name" in the text: the longest member name that follows an "@" (not
 * preceded by a word character, as in an e-mail address), ending at a non-word character.
 */
export function findMentions(text: string, members: Member[]): Member[] {
  const byLength = [...members].sort((a, b) => b.name.length - a.name.length);
  const found = new Map<string, Member>();
  for (let i = text.indexOf('@'); i !== -1; i = text.indexOf('@', i + 1)) {
    if (i > 0 && /[A-Za-z0-9_]/.test(text[i - 1] as string)) continue;
    const rest = text.slice(i + 1).toLowerCase();
    const m = byLength.find((p) => {
      const n = p.name.trim().toLowerCase();
      return n !== '' && rest.startsWith(n) && !/[A-Za-z0-9]/.test(rest.charAt(n.length));
    });
    if (m) found.set(m.id, m);
  }
  return [...found.values()];
}

/** Stored rich text: paragraphs and line breaks, mentions marked up. */
function toRich(text: string, mentioned: Member[]): string {
  let html = escapeHtml(text);
  for (const m of mentioned) {
    const name = escapeHtml(m.name);
    html = html.replace(
      new RegExp(
        `(^|[^A-Za-z0-9_])@(${name.replace(/[.*+?^${}()|[\]\\]/g, '\\$&')})(?![A-Za-z0-9])`,
        'gi',
      ),
      `$1<span class="mention" data-user-id="${escapeHtml(m.id)}">@$2</span>`,
    );
  }
  return html
    .split(/\n{2,}/)
    .map((p) => `<p>${p.replace(/\n/g, '<br>')}</p>`)
    .join('');
}

export function commentsRouter(ctx: Ctx): Router {
  const r = express.Router();
  const db = ctx.db;

  const target = (c: Caller, taskId: string | null, issueId: string | null) => {
    if (taskId && issueId) throw new ApiError(400, 'Give taskId or issueId, not both.');
    if (taskId) {
      const t = loadTask(ctx, c.orgId, taskId);
      if (!t) throw new ApiError(404, 'Task not found.');
      return {
        col: 'task_id',
        id: taskId,
        title: t.title,
        projectId: t.project_id as string | null,
        watchers: [t.assignee_id, t.creator_id],
      };
    }
    if (issueId) {
      const i = loadIssue(ctx, c.orgId, issueId);
      return {
        col: 'issue_id',
        id: issueId,
        title: i.title,
        projectId: i.project_id,
        watchers: [i.owner_id, i.reporter_id],
      };
    }
    throw new ApiError(400, 'taskId or issueId is required.');
  };

  r.get(
    '/comments',
    h((req, res) => {
      const c = caller(res);
      const q = req.query as Record<string, unknown>;
      const t = target(c, queryText(q, 'taskId') ?? null, queryText(q, 'issueId') ?? null);
      const kind = queryText(q, 'threadKind');
      const rows = db
        .prepare(
          `SELECT * FROM comments WHERE ${t.col} = ? AND org_id = ?
           ${kind ? 'AND thread_kind = ?' : ''} ORDER BY created_at DESC, id DESC`,
        )
        .all(...[t.id, c.orgId, ...(kind ? [kind] : [])]) as CommentRow[];
      res.json(rows.map((row) => commentJson(ctx, row)));
    }),
  );

  r.post(
    '/comments',
    h((req, res) => {
      const c = caller(res);
      const b = Body.of(req.body);
      const content = b.text('content', 10_000);
      const t = target(c, b.optId('taskId'), b.optId('issueId'));
      const threadKind = b.optText('threadKind', 40);
      const parentId = b.optId('parentId');
      if (parentId) {
        const parent = db
          .prepare(`SELECT 1 FROM comments WHERE id = ? AND ${t.col} = ?`)
          .get(parentId, t.id);
        if (!parent) throw new ApiError(400, `parentId ${parentId} is not a comment here.`);
      }
      const members = (
        t.projectId
          ? db
              .prepare(
                `SELECT u.id, u.name FROM project_members pm JOIN users u ON u.id = pm.user_id
                 WHERE pm.project_id = ?`,
              )
              .all(t.projectId)
          : db
              .prepare(
                `SELECT u.id, u.name FROM memberships m JOIN users u ON u.id = m.user_id
                 WHERE m.org_id = ? AND m.active = 1`,
              )
              .all(c.orgId)
      ) as Member[];
      const mentioned = findMentions(content, members);
      const id = newId('cmt');
      db.prepare(
        `INSERT INTO comments (id, org_id, ${t.col}, parent_id, thread_kind, author_id, content, created_at)
         VALUES (?, ?, ?, ?, ?, ?, ?, ?)`,
      ).run(
        id,
        c.orgId,
        t.id,
        parentId,
        threadKind,
        c.userId,
        toRich(content, mentioned),
        nowIso(),
      );
      const snippet = content.length > 140 ? `${content.slice(0, 139)}…` : content;
      const refs = {
        orgId: c.orgId,
        taskId: t.col === 'task_id' ? t.id : null,
        issueId: t.col === 'issue_id' ? t.id : null,
        projectId: t.projectId,
      };
      const told = new Set<string>([c.userId]);
      for (const m of mentioned) {
        if (told.has(m.id)) continue;
        told.add(m.id);
        notify(ctx, {
          ...refs,
          userId: m.id,
          type: 'COMMENT_MENTION',
          kind: 'mention',
          title: `${c.name} mentioned you`,
          body: snippet,
        });
      }
      for (const w of t.watchers) {
        if (!w || told.has(w)) continue;
        told.add(w);
        notify(ctx, {
          ...refs,
          userId: w,
          type: t.col === 'task_id' ? 'TASK_COMMENT' : 'ISSUE_COMMENT',
          kind: 'comment',
          title: `${c.name} commented on ${t.title}`,
          body: snippet,
        });
      }
      const row = db.prepare('SELECT * FROM comments WHERE id = ?').get(id) as CommentRow;
      res.status(201).json(commentJson(ctx, row));
    }),
  );

  return r;
}
