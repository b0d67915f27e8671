import express, { type Router } from 'express';
import type { Caller, Ctx } from '../context.js';
import { loadTask, TASK_SELECT, type TaskRow } from '../records.js';
import { addDays, ApiError, dateKey, isDateKey, weekStart } from '../util.js';
import { Body } from '../validate.js';
import { caller, h, requireProject } from './common.js';

export type AiFeature = 'draft-reply' | 'focus-brief' | 'parse-nl' | 'idea-feedback';

export interface Allowance {
  remainingToday: number;
  dailyLimit: number;
}

const REMEDY = 'Your AI allowance resets at midnight. Upgrade your plan for a larger allowance.';

function used(ctx: Ctx, c: Caller, feature: AiFeature): number {
  const row = ctx.db
    .prepare('SELECT used FROM ai_usage WHERE user_id = ? AND day = ? AND feature = ?')
    .get(c.userId, dateKey(), feature) as { used: number } | undefined;
  return row?.used ?? 0;
}

/** What is left without spending anything. */
export function allowance(ctx: Ctx, c: Caller, feature: AiFeature): Allowance {
  const limit = ctx.opts.aiDailyLimit;
  return { remainingToday: Math.max(0, limit - used(ctx, c, feature)), dailyLimit: limit };
}

/** Spends one use of the feature today, or refuses with 402 aiQuotaExceeded. */
export function spend(ctx: Ctx, c: Caller, feature: AiFeature): Allowance {
  if (ctx.opts.aiDisabled) {
    throw new ApiError(
      403,
      'AI features are switched off for this workspace.',
      'AI_DISABLED_FOR_TENANT',
      {
        remedy: 'An admin of the workspace can switch them on in the settings.',
      },
    );
  }
  const limit = ctx.opts.aiDailyLimit;
  const n = used(ctx, c, feature);
  if (n >= limit) {
    throw new ApiError(
      402,
      `You have used all ${limit} AI requests of this kind for today.`,
      'aiQuotaExceeded',
      {
        remedy: REMEDY,
        remainingToday: 0,
        dailyLimit: limit,
      },
    );
  }
  ctx.db
    .prepare(
      `INSERT INTO ai_usage (user_id, day, feature, used) VALUES (?, ?, ?, 1)
       ON CONFLICT (user_id, day, feature) DO UPDATE SET used = used + 1`,
    )
    .run(c.userId, dateKey(), feature);
  return { remainingToday: limit - n - 1, dailyLimit: limit };
}

const WEEKDAYS = ['sunday', 'monday', 'tuesday', 'wednesday', 'thursday', 'friday', 'saturday'];
const MONTHS = ['jan', 'feb', 'mar', 'apr', 'may', 'jun', 'jul', 'aug', 'sep', 'oct', 'nov', 'dec'];

export interface Parsed {
  title: string;
  description?: string;
  dueDate?: string;
  priority?: string;
  suggestedProjectId?: string;
}

/** Picks a due date, a priority and a project out of one line of text. */
export function parseTaskText(
  input: string,
  today: string,
  projects: Array<{ id: string; name: string }>,
): Parsed {
  const [firstLine = '', ...restLines] = input.split('\n');
  let text = ` ${firstLine.trim()} `;
  const out: Parsed = { title: '' };
  /** Applies `fn` to the first match and cuts the match out, unless `fn` answers false. */
  const take = (re: RegExp, fn: (m: RegExpExecArray) => boolean | void): void => {
    const all = new RegExp(re.source, `${re.flags.replace('g', '')}g`);
    for (let m = all.exec(text); m; m = all.exec(text)) {
      if (fn(m) !== false) {
        text = text.slice(0, m.index) + ' ' + text.slice(m.index + m[0].length);
        return;
      }
      all.lastIndex = m.index + 1;
    }
  };
  const [y, mo, d] = today.split('-').map(Number) as [number, number, number];
  const dow = new Date(y, mo - 1, d).getDay();

  take(/\s(?:due\s+|by\s+|on\s+)?(today|tonight|tomorrow|tmrw)(?=\s)/i, (m) => {
    out.dueDate = /^(today|tonight)$/i.test(m[1] as string) ? today : addDays(today, 1);
  });
  if (!out.dueDate) {
    take(/\s(?:due\s+|by\s+)?in\s+(\d{1,3})\s+(day|days|week|weeks)(?=\s)/i, (m) => {
      const n = Number(m[1]);
      out.dueDate = addDays(today, /week/i.test(m[2] as string) ? n * 7 : n);
    });
  }
  if (!out.dueDate) {
    take(/\s(?:due\s+|by\s+)?next\s+week(?=\s)/i, () => {
      out.dueDate = addDays(weekStart(today), 7);
    });
  }
  if (!out.dueDate) {
    take(/\s(?:due\s+|by\s+)?(?:end\s+of\s+(?:the\s+)?week|eow)(?=\s)/i, () => {
      out.dueDate = addDays(weekStart(today), 4);
    });
  }
  if (!out.dueDate) {
    take(/\s(?:due\s+|by\s+)?next\s+month(?=\s)/i, () => {
      const t = new Date(y, mo, 1);
      out.dueDate = dateKey(t);
    });
  }
  if (!out.dueDate) {
    take(/\s(?:due\s+|by\s+|on\s+)?(\d{4}-\d{2}-\d{2})(?=\s)/i, (m) => {
      if (!isDateKey(m[1] as string)) return false;
      out.dueDate = m[1];
    });
  }
  if (!out.dueDate) {
    take(
      /\s(?:due\s+|by\s+|on\s+)?(?:(\d{1,2})\s+([a-z]{3})[a-z]*|([a-z]{3})[a-z]*\s+(\d{1,2}))(?=\s)/i,
      (m) => {
        const mon = MONTHS.indexOf(((m[2] ?? m[3]) as string).toLowerCase());
        const day = Number(m[1] ?? m[4]);
        if (mon < 0 || day < 1 || new Date(y, mon, day).getDate() !== day) return false;
        let key = dateKey(new Date(y, mon, day));
        if (key < today) key = dateKey(new Date(y + 1, mon, day));
        out.dueDate = key;
      },
    );
  }
  if (!out.dueDate) {
    take(
      /\s(?:due\s+|by\s+|on\s+)?(?:next\s+|this\s+)?(sun|mon|tue|tues|wed|thu|thur|thurs|fri|sat)(?:day|nesday|sday|urday)?(?=\s)/i,
      (m) => {
        const want = WEEKDAYS.findIndex((w) =>
          w.startsWith((m[1] as string).toLowerCase().slice(0, 3)),
        );
        const ahead = (want - dow + 7) % 7 || 7;
        out.dueDate = addDays(today, ahead);
      },
    );
  }

  const prio: Array<[RegExp, string]> = [
    [/\s(?:urgent|asap|critical|!!!|p1)(?=\s)/i, 'CRITICAL'],
    [/\s(?:high\s+priority|important|!!|p2)(?=\s)/i, 'HIGH'],
    [/\s(?:medium\s+priority|p3)(?=\s)/i, 'MEDIUM'],
    [/\s(?:low\s+priority|whenever|someday|p4)(?=\s)/i, 'LOW'],
  ];
  for (const [re, p] of prio) {
    if (out.priority) break;
    take(re, () => {
      out.priority = p;
    });
  }

  const names = [...projects].sort((a, b) => b.name.length - a.name.length);
  take(/\s#([\w-]+)(?=\s)/, (m) => {
    const tag = (m[1] as string).toLowerCase().replace(/[-_]/g, ' ');
    const p = names.find(
      (x) => x.name.toLowerCase() === tag || x.name.toLowerCase().split(' ')[0] === tag,
    );
    if (!p) return false;
    out.suggestedProjectId = p.id;
  });
  if (!out.suggestedProjectId) {
    for (const p of names) {
      const re = new RegExp(
        `\\s(?:for|in)\\s+(?:the\\s+)?${p.name.replace(/[.*+?^${}()|[\]\\]/g, '\\$&')}(?:\\s+project)?(?=\\s)`,
        'i',
      );
      if (re.test(text)) {
        take(re, () => {
          out.suggestedProjectId = p.id;
        });
        break;
      }
    }
  }

  const title = text
    .replace(/\s+/g, ' ')
    .trim()
    .replace(/\s+(?:by|on|due|for|in)$/i, '');
  out.title = title ? title.charAt(0).toUpperCase() + title.slice(1) : firstLine.trim();
  const desc = restLines.join('\n').trim();
  if (desc) out.description = desc;
  return out;
}

export function aiRouter(ctx: Ctx): Router {
  const r = express.Router();
  const db = ctx.db;

  r.post(
    '/tasks/parse-nl',
    h((req, res) => {
      const c = caller(res);
      const b = Body.of(req.body);
      const text = b.text('text', 2000);
      const projects = db
        .prepare(
          `SELECT p.id, p.name FROM projects p WHERE p.org_id = ?
           AND p.status NOT IN ('COMPLETED', 'CANCELLED')`,
        )
        .all(c.orgId) as Array<{ id: string; name: string }>;
      const a = spend(ctx, c, 'parse-nl');
      res.json({ ...parseTaskText(text, dateKey(), projects), ...a });
    }),
  );

  r.post(
    '/tasks/focus-brief',
    h((req, res) => {
      const c = caller(res);
      const b = Body.of(req.body);
      const today = b.optDate('today');
      if (!today) throw new ApiError(400, 'today is required (YYYY-MM-DD).');
      const projectId = b.optId('projectId');
      if (projectId) requireProject(ctx, c.orgId, projectId, 400);
      const scope = projectId ? ' AND t.project_id = ?' : '';
      const args = projectId ? [projectId] : [];
      const open = db
        .prepare(
          `${TASK_SELECT} WHERE t.org_id = ? AND t.assignee_id = ? AND t.status != 'DONE'${scope}
           ORDER BY t.due_date IS NULL, t.due_date, CASE t.priority WHEN 'CRITICAL' THEN 0
           WHEN 'HIGH' THEN 1 WHEN 'MEDIUM' THEN 2 ELSE 3 END`,
        )
        .all(c.orgId, c.userId, ...args) as TaskRow[];
      const blocked = db
        .prepare(
          `${TASK_SELECT} WHERE t.org_id = ? AND t.delegated_by = ? AND t.status = 'BLOCKED'${scope}`,
        )
        .all(c.orgId, c.userId, ...args) as TaskRow[];
      const overdue = open.filter((t) => t.due_date !== null && t.due_date < today);
      const dueToday = open.filter((t) => t.due_date === today);
      if (overdue.length === 0 && blocked.length === 0) {
        const next = dueToday[0] ?? open[0];
        const brief = next
          ? `Nothing is overdue and no agent is waiting on you. Start with "${next.title}"${next.due_date === today ? ', due today' : ''}.`
          : 'Nothing is overdue and no agent is waiting on you. Enjoy the clear list.';
        res.json({ brief, usedAi: false, ...allowance(ctx, c, 'focus-brief') });
        return;
      }
      const a = spend(ctx, c, 'focus-brief');
      const rank = (p: string): number => ['CRITICAL', 'HIGH', 'MEDIUM', 'LOW'].indexOf(p);
      const lines: string[] = [];
      if (blocked.length > 0) {
        const t = blocked[0] as TaskRow;
        lines.push(
          `${t.a_name ?? 'An agent'} is waiting on you in "${t.title}". Unblock it first; it takes minutes and frees hours.`,
        );
        if (blocked.length > 1)
          lines.push(
            `${blocked.length - 1} more agent task${blocked.length > 2 ? 's are' : ' is'} blocked too.`,
          );
      }
      if (overdue.length > 0) {
        const top = [...overdue].sort(
          (x, y) =>
            rank(x.priority) - rank(y.priority) ||
            (x.due_date as string).localeCompare(y.due_date as string),
        )[0] as TaskRow;
        const days = Math.round(
          (Date.parse(today) - Date.parse(top.due_date as string)) / 86_400_000,
        );
        lines.push(
          `${blocked.length > 0 ? 'Then' : 'Start with'} "${top.title}" (${top.priority.toLowerCase()} priority, ${days} day${days === 1 ? '' : 's'} overdue).`,
        );
        if (overdue.length > 1)
          lines.push(
            `${overdue.length - 1} other overdue task${overdue.length > 2 ? 's' : ''}: pick a new date for what can wait.`,
          );
      }
      if (dueToday.length > 0) {
        lines.push(
          `Due today: ${dueToday
            .slice(0, 3)
            .map((t) => `"${t.title}"`)
            .join(', ')}${dueToday.length > 3 ? ` and ${dueToday.length - 3} more` : ''}.`,
        );
      }
      res.json({ brief: lines.join('\n'), usedAi: true, ...a });
    }),
  );

  r.post(
    '/tasks/:id/draft-reply',
    h((req, res) => {
      const c = caller(res);
      const task = loadTask(ctx, c.orgId, req.params.id as string);
      if (!task) throw new ApiError(404, 'Task not found.');
      const last = db
        .prepare(
          `SELECT u.name FROM comments cm JOIN users u ON u.id = cm.author_id
           WHERE cm.task_id = ? AND cm.author_id != ? ORDER BY cm.created_at DESC LIMIT 1`,
        )
        .get(task.id, c.userId) as { name: string } | undefined;
      const who = (last?.name ?? task.a_name ?? '').split(' ')[0];
      const a = spend(ctx, c, 'draft-reply');
      const body: Record<string, string> = {
        BLOCKED:
          'Here is what you need to continue: [add the missing details]. Tell me if anything else is unclear.',
        IN_PROGRESS:
          'Looks good so far. Keep going, and flag anything that needs a decision from me.',
        REVIEW: 'Thanks, I will review it today and come back to you with comments.',
        DONE: 'Great work, thank you. Nothing more needed here.',
        TODO: task.due_date
          ? `Please start when you can; it is due on ${task.due_date}.`
          : 'Please start when you can and share a first draft.',
      };
      const draft = `${who ? `Hi ${who}, t` : 'T'}hanks for the update on "${task.title}". ${body[task.status] ?? body.TODO}`;
      res.json({ draft, ...a });
    }),
  );

  return r;
}
