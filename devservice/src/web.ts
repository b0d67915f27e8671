import express, { type Request, type Router } from 'express';
import { sessionUser } from './accounts.js';
import type { Ctx } from './context.js';
import { primaryOrgOf } from './oauth.js';
import { layout } from './pages.js';
import { DEMO_USER } from './seed.js';
import { dateKey, escapeHtml as e } from './util.js';

interface Viewer {
  id: string;
  name: string;
  email: string;
  orgId: string;
  orgName: string;
}

const label = (v: string): string =>
  v === 'WONT_FIX' ? "Won't fix" : v.charAt(0) + v.slice(1).toLowerCase().replace(/_/g, ' ');

const day = (iso: string | null): string => (iso ? e(iso.slice(0, 10)) : '—');

/** The web app's pages: small, server-rendered views of the same data the API serves. */
export function webRouter(ctx: Ctx): Router {
  const r = express.Router();
  const db = ctx.db;

  const viewer = (req: Request): Viewer | undefined => {
    const u =
      sessionUser(ctx, req) ??
      (db.prepare('SELECT id, name, email FROM users WHERE id = ?').get(DEMO_USER.id) as
        { id: string; name: string; email: string } | undefined);
    if (!u) return undefined;
    const orgId = primaryOrgOf(ctx, u.id);
    if (!orgId) return undefined;
    const org = db.prepare('SELECT name FROM orgs WHERE id = ?').get(orgId) as { name: string };
    return { ...u, orgId, orgName: org.name };
  };

  const page = (title: string, body: string): string =>
    layout(`${title} – Brevora`, body, { nav: true });
  const missing = (what: string): string =>
    page(
      'Not found',
      `<div class="card"><h1>${e(what)} not found</h1><p>It may have been deleted or moved.</p><p><a href="/dashboard">Back to the dashboard</a></p></div>`,
    );

  r.get('/', (_req, res) => {
    res.redirect(302, '/dashboard');
  });

  // The MCP endpoint itself is not served here; it only points clients at its metadata.
  r.all('/mcp', (_req, res) => {
    res
      .status(401)
      .setHeader(
        'WWW-Authenticate',
        `Bearer resource_metadata="${ctx.opts.origin}/.well-known/oauth-protected-resource/mcp"`,
      )
      .json({ error: 'Authentication required.' });
  });

  r.get('/dashboard', (req, res) => {
    const v = viewer(req);
    if (!v) return void res.status(404).type('html').send(missing('Workspace'));
    const today = dateKey();
    const mine = db
      .prepare(
        `SELECT t.id, t.title, t.due_date, t.priority, t.project_id, p.name AS project
         FROM tasks t JOIN projects p ON p.id = t.project_id
         WHERE t.org_id = ? AND t.assignee_id = ? AND t.status != 'DONE'
         ORDER BY t.due_date IS NULL, t.due_date LIMIT 15`,
      )
      .all(v.orgId, v.id) as Array<{
      id: string;
      title: string;
      due_date: string | null;
      priority: string;
      project_id: string;
      project: string;
    }>;
    const counts = db
      .prepare(
        `SELECT SUM(due_date < ?) AS overdue, SUM(due_date = ?) AS today, COUNT(*) AS open
         FROM tasks WHERE org_id = ? AND assignee_id = ? AND status != 'DONE'`,
      )
      .get(today, today, v.orgId, v.id) as {
      overdue: number | null;
      today: number | null;
      open: number;
    };
    const projects = db
      .prepare(
        'SELECT id, name, status, color, progress FROM projects WHERE org_id = ? ORDER BY name',
      )
      .all(v.orgId) as Array<{
      id: string;
      name: string;
      status: string;
      color: string | null;
      progress: number;
    }>;
    res.type('html').send(
      page(
        'Dashboard',
        `<h1>Good day, ${e(v.name.split(' ')[0] ?? v.name)}</h1><p class="muted">${e(v.orgName)} · ${e(v.email)}</p>
<div class="card"><h2>Your work</h2><p>${counts.open} open · ${counts.overdue ?? 0} overdue · ${counts.today ?? 0} due today</p>
<table><tr><th>Task</th><th>Project</th><th>Due</th><th>Priority</th></tr>${mine
          .map(
            (t) =>
              `<tr><td><a href="/projects/${encodeURIComponent(t.project_id)}?view=tasks&amp;task=${encodeURIComponent(t.id)}">${e(t.title)}</a></td><td>${e(t.project)}</td><td>${day(t.due_date)}</td><td><span class="pill">${label(t.priority)}</span></td></tr>`,
          )
          .join('')}</table></div>
<div class="card"><h2>Projects</h2><table>${projects
          .map(
            (p) =>
              `<tr><td><span class="dot" style="background:${e(p.color ?? '#999')}"></span><a href="/projects/${encodeURIComponent(p.id)}">${e(p.name)}</a></td><td>${label(p.status)}</td><td>${p.progress}%</td></tr>`,
          )
          .join('')}</table></div>`,
      ),
    );
  });

  r.get('/projects/:id', (req, res) => {
    const v = viewer(req);
    const p = v
      ? (db
          .prepare('SELECT * FROM projects WHERE id = ? AND org_id = ?')
          .get(req.params.id, v.orgId) as
          | {
              id: string;
              name: string;
              description: string | null;
              status: string;
              color: string | null;
              progress: number;
              start_date: string | null;
              end_date: string | null;
            }
          | undefined)
      : undefined;
    if (!p) return void res.status(404).type('html').send(missing('Project'));
    const view = req.query.view === 'issues' ? 'issues' : 'tasks';
    const selTask = typeof req.query.task === 'string' ? req.query.task : '';
    const selIssue = typeof req.query.issue === 'string' ? req.query.issue : '';
    const tabs = `<p><a href="?view=tasks">Tasks</a> · <a href="?view=issues">Issues</a></p>`;
    let list: string;
    let detail = '';
    if (view === 'issues') {
      const issues = db
        .prepare(
          'SELECT id, title, status, severity, reported_at FROM issues WHERE project_id = ? ORDER BY reported_at DESC',
        )
        .all(p.id) as Array<{
        id: string;
        title: string;
        status: string;
        severity: string;
        reported_at: string;
      }>;
      list = `<table><tr><th>Issue</th><th>Status</th><th>Severity</th><th>Reported</th></tr>${issues
        .map(
          (i) =>
            `<tr id="issue-${e(i.id)}"${i.id === selIssue ? ' class="selected"' : ''}><td>${e(i.title)}</td><td>${label(i.status)}</td><td>${label(i.severity)}</td><td>${day(i.reported_at)}</td></tr>`,
        )
        .join('')}</table>`;
      const sel = issues.find((i) => i.id === selIssue);
      if (sel)
        detail = `<div class="card"><h2>${e(sel.title)}</h2><p>${label(sel.status)} · ${label(sel.severity)}</p></div>`;
    } else {
      const tasks = db
        .prepare(
          `SELECT t.id, t.title, t.status, t.due_date, t.description, u.name AS assignee FROM tasks t
           LEFT JOIN users u ON u.id = t.assignee_id WHERE t.project_id = ? ORDER BY t.status = 'DONE', t.due_date IS NULL, t.due_date`,
        )
        .all(p.id) as Array<{
        id: string;
        title: string;
        status: string;
        due_date: string | null;
        description: string | null;
        assignee: string | null;
      }>;
      list = `<table><tr><th>Task</th><th>Status</th><th>Assignee</th><th>Due</th></tr>${tasks
        .map(
          (t) =>
            `<tr id="task-${e(t.id)}"${t.id === selTask ? ' class="selected"' : ''}><td>${e(t.title)}</td><td>${label(t.status)}</td><td>${e(t.assignee ?? '—')}</td><td>${day(t.due_date)}</td></tr>`,
        )
        .join('')}</table>`;
      const sel = tasks.find((t) => t.id === selTask);
      if (sel)
        detail = `<div class="card"><h2>${e(sel.title)}</h2><p>${label(sel.status)} · due ${day(sel.due_date)}</p><p>${e(sel.description ?? '')}</p></div>`;
    }
    res.type('html').send(
      page(
        p.name,
        `<h1><span class="dot" style="background:${e(p.color ?? '#999')}"></span>${e(p.name)}</h1>
<p class="muted">${label(p.status)} · ${p.progress}% · ${day(p.start_date)} to ${day(p.end_date)}</p><p>${e(p.description ?? '')}</p>${tabs}${detail}<div class="card">${list}</div>`,
      ),
    );
  });

  r.get('/issues', (req, res) => {
    const v = viewer(req);
    if (!v) return void res.status(404).type('html').send(missing('Workspace'));
    const sel = typeof req.query.issue === 'string' ? req.query.issue : '';
    const issues = db
      .prepare(
        `SELECT i.id, i.title, i.status, i.severity, i.reported_at, p.name AS project FROM issues i
         LEFT JOIN projects p ON p.id = i.project_id WHERE i.org_id = ? ORDER BY i.reported_at DESC`,
      )
      .all(v.orgId) as Array<{
      id: string;
      title: string;
      status: string;
      severity: string;
      reported_at: string;
      project: string | null;
    }>;
    res
      .type('html')
      .send(
        page(
          'Issues',
          `<h1>Issues</h1><div class="card"><table><tr><th>Issue</th><th>Project</th><th>Status</th><th>Severity</th><th>Reported</th></tr>${issues
            .map(
              (i) =>
                `<tr id="issue-${e(i.id)}"${i.id === sel ? ' class="selected"' : ''}><td>${e(i.title)}</td><td>${e(i.project ?? 'General')}</td><td>${label(i.status)}</td><td>${label(i.severity)}</td><td>${day(i.reported_at)}</td></tr>`,
            )
            .join('')}</table></div>`,
        ),
      );
  });

  r.get('/ideas', (req, res) => {
    const v = viewer(req);
    if (!v) return void res.status(404).type('html').send(missing('Workspace'));
    const sel = typeof req.query.idea === 'string' ? req.query.idea : '';
    const ideas = db
      .prepare(
        `SELECT i.id, i.title, i.status, i.description, p.name AS project FROM ideas i
         LEFT JOIN projects p ON p.id = i.project_id
         WHERE i.org_id = ? AND (i.author_id = ? OR i.visibility != 'PRIVATE') ORDER BY i.created_at DESC`,
      )
      .all(v.orgId, v.id) as Array<{
      id: string;
      title: string;
      status: string;
      description: string | null;
      project: string | null;
    }>;
    res
      .type('html')
      .send(
        page(
          'Ideas',
          `<h1>Ideas</h1><div class="card"><table><tr><th>Idea</th><th>Project</th><th>Status</th></tr>${ideas
            .map(
              (i) =>
                `<tr id="idea-${e(i.id)}"${i.id === sel ? ' class="selected"' : ''}><td>${e(i.title)}<div class="muted">${e(i.description ?? '')}</div></td><td>${e(i.project ?? 'General')}</td><td>${label(i.status)}</td></tr>`,
            )
            .join('')}</table></div>`,
        ),
      );
  });

  r.get('/pricing', (_req, res) => {
    const plan = (name: string, price: string, points: string[]): string =>
      `<div class="card"><h2>${name}</h2><p><strong>${price}</strong></p><ul>${points.map((x) => `<li>${x}</li>`).join('')}</ul></div>`;
    res
      .type('html')
      .send(
        page(
          'Pricing',
          `<h1>Pricing</h1><p>Free plan available, no credit card needed.</p><div class="plans">${plan(
            'Free',
            '$0',
            ['Up to 5 members', 'Unlimited tasks', '20 AI drafts a day'],
          )}${plan('Team', '$8 per member / month', ['Unlimited members', 'Agents', '200 AI drafts a day'])}${plan(
            'Business',
            '$16 per member / month',
            ['Single sign-on', 'Audit log', 'Unlimited AI'],
          )}</div><p><a href="/register">Create an account</a></p>`,
        ),
      );
  });

  return r;
}
