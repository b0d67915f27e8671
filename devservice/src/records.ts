import type { Ctx } from './context.js';

/** Rows to the service's JSON (lower camel case, as the REST API sends them). */

export const TASK_SELECT = `
SELECT t.*, p.name AS p_name, p.color AS p_color, p.status AS p_status,
  par.title AS parent_title, a.name AS a_name, a.is_agent AS a_agent, a.email AS a_email,
  (SELECT COUNT(*) FROM tasks s WHERE s.parent_id = t.id) AS sub_count,
  (SELECT COUNT(*) FROM tasks s WHERE s.parent_id = t.id AND s.status != 'DONE') AS sub_open
FROM tasks t
JOIN projects p ON p.id = t.project_id
LEFT JOIN tasks par ON par.id = t.parent_id
LEFT JOIN users a ON a.id = t.assignee_id`;

export interface TaskRow {
  id: string;
  org_id: string;
  project_id: string;
  title: string;
  description: string | null;
  status: string;
  priority: string;
  due_date: string | null;
  progress: number;
  completed_at: string | null;
  parent_id: string | null;
  assignee_id: string | null;
  creator_id: string | null;
  delegated_by: string | null;
  source_url: string | null;
  recurring_rule: string | null;
  created_at: string;
  updated_at: string;
  p_name: string;
  p_color: string | null;
  p_status: string;
  parent_title: string | null;
  a_name: string | null;
  a_agent: number | null;
  a_email: string | null;
  sub_count: number;
  sub_open: number;
}

export function taskJson(r: TaskRow): Record<string, unknown> {
  return {
    id: r.id,
    title: r.title,
    description: r.description,
    status: r.status,
    priority: r.priority,
    dueDate: r.due_date ? `${r.due_date}T00:00:00.000Z` : null,
    progress: r.progress,
    completedAt: r.completed_at,
    projectId: r.project_id,
    projectName: r.p_name,
    project: { id: r.project_id, name: r.p_name, color: r.p_color, status: r.p_status },
    parentId: r.parent_id,
    parentTitle: r.parent_title,
    parent: r.parent_id ? { id: r.parent_id, title: r.parent_title ?? '' } : null,
    hasSubtasks: r.sub_count > 0,
    openSubtaskCount: r.sub_open,
    sourceUrl: r.source_url,
    isRecurring: r.recurring_rule !== null,
    recurringRule: r.recurring_rule,
    assigneeId: r.assignee_id,
    assignee: r.assignee_id
      ? { id: r.assignee_id, name: r.a_name ?? '', isAgentPersona: r.a_agent === 1 }
      : null,
    delegatedById: r.delegated_by,
    createdById: r.creator_id,
    createdAt: r.created_at,
    updatedAt: r.updated_at,
  };
}

export function loadTask(ctx: Ctx, orgId: string, id: string): TaskRow | undefined {
  return ctx.db.prepare(`${TASK_SELECT} WHERE t.id = ? AND t.org_id = ?`).get(id, orgId) as
    TaskRow | undefined;
}

export interface UserRow {
  id: string;
  name: string;
  email: string;
  is_agent: number;
  avatar: string | null;
}

export function personJson(u: UserRow): Record<string, unknown> {
  return {
    id: u.id,
    name: u.name,
    email: u.email,
    avatar: u.avatar,
    isAgentPersona: u.is_agent === 1,
  };
}

export function userRef(ctx: Ctx, id: string | null): Record<string, unknown> | null {
  if (!id) return null;
  const u = ctx.db.prepare('SELECT * FROM users WHERE id = ?').get(id) as UserRow | undefined;
  return u ? { id: u.id, name: u.name, avatar: u.avatar, isAgentPersona: u.is_agent === 1 } : null;
}

export interface ProjectRow {
  id: string;
  org_id: string;
  name: string;
  description: string | null;
  status: string;
  color: string | null;
  progress: number;
  start_date: string | null;
  end_date: string | null;
  owner_id: string | null;
  created_at: string;
}

export function projectJson(ctx: Ctx, p: ProjectRow): Record<string, unknown> {
  const members = ctx.db
    .prepare(
      `SELECT pm.role, u.* FROM project_members pm JOIN users u ON u.id = pm.user_id
       WHERE pm.project_id = ? ORDER BY pm.role = 'OWNER' DESC, u.name`,
    )
    .all(p.id) as Array<UserRow & { role: string }>;
  const count = ctx.db
    .prepare('SELECT COUNT(*) AS n FROM tasks WHERE project_id = ?')
    .get(p.id) as { n: number };
  const owner = p.owner_id ? userRef(ctx, p.owner_id) : null;
  return {
    id: p.id,
    name: p.name,
    description: p.description,
    status: p.status,
    color: p.color,
    progress: p.progress,
    startDate: p.start_date ? `${p.start_date}T00:00:00.000Z` : null,
    endDate: p.end_date ? `${p.end_date}T00:00:00.000Z` : null,
    ownerId: p.owner_id,
    owner,
    members: members.map((m) => ({ userId: m.id, role: m.role, user: personJson(m) })),
    _count: { tasks: count.n },
    createdAt: p.created_at,
  };
}

export interface IssueRow {
  id: string;
  org_id: string;
  project_id: string | null;
  title: string;
  description: string | null;
  type: string;
  severity: string;
  status: string;
  reported_at: string;
  target_resolution_at: string | null;
  resolved_at: string | null;
  resolution: string | null;
  update_revision: number;
  reporter_id: string | null;
  owner_id: string | null;
  linked_task_id: string | null;
  linked_risk_id: string | null;
  linked_cr_id: string | null;
}

export function issueJson(ctx: Ctx, r: IssueRow): Record<string, unknown> {
  const project = r.project_id
    ? (ctx.db.prepare('SELECT id, name, color FROM projects WHERE id = ?').get(r.project_id) as
        { id: string; name: string; color: string | null } | undefined)
    : undefined;
  return {
    id: r.id,
    projectId: r.project_id,
    project: project ?? null,
    title: r.title,
    description: r.description,
    type: r.type,
    severity: r.severity,
    status: r.status,
    reportedAt: r.reported_at,
    targetResolutionAt: r.target_resolution_at,
    resolvedAt: r.resolved_at,
    resolution: r.resolution,
    updateRevision: r.update_revision,
    reporter: userRef(ctx, r.reporter_id),
    owner: userRef(ctx, r.owner_id),
    linkedTaskId: r.linked_task_id,
    linkedRiskId: r.linked_risk_id,
    linkedCrId: r.linked_cr_id,
  };
}

export interface IdeaRow {
  id: string;
  org_id: string;
  author_id: string;
  title: string;
  description: string | null;
  status: string;
  project_id: string | null;
  source_url: string | null;
  visibility: string;
  debate_opened_at: string | null;
  ai_route: string | null;
  ai_feedback: string | null;
  update_revision: number;
  promoted_task_id: string | null;
  created_at: string;
}

export function ideaJson(ctx: Ctx, r: IdeaRow): Record<string, unknown> {
  const project = r.project_id
    ? (ctx.db.prepare('SELECT id, name FROM projects WHERE id = ?').get(r.project_id) as
        { id: string; name: string } | undefined)
    : undefined;
  return {
    id: r.id,
    title: r.title,
    description: r.description,
    status: r.status,
    projectId: r.project_id,
    project: project ?? null,
    sourceUrl: r.source_url,
    visibility: r.visibility,
    debateOpenedAt: r.debate_opened_at,
    aiRecommendedRoute: r.ai_route,
    aiFeedback: r.ai_feedback,
    updateRevision: r.update_revision,
    promotedTaskId: r.promoted_task_id,
    author: userRef(ctx, r.author_id),
    createdAt: r.created_at,
  };
}

export interface CommentRow {
  id: string;
  task_id: string | null;
  issue_id: string | null;
  parent_id: string | null;
  thread_kind: string | null;
  author_id: string;
  content: string;
  created_at: string;
}

export function commentJson(ctx: Ctx, r: CommentRow): Record<string, unknown> {
  const u = ctx.db.prepare('SELECT * FROM users WHERE id = ?').get(r.author_id) as
    UserRow | undefined;
  return {
    id: r.id,
    content: r.content,
    createdAt: r.created_at,
    threadKind: r.thread_kind,
    taskId: r.task_id,
    issueId: r.issue_id,
    parentId: r.parent_id,
    author: u ? personJson(u) : null,
  };
}

export interface AttachmentRow {
  id: string;
  task_id: string | null;
  issue_id: string | null;
  file_name: string;
  mime_type: string;
  size: number;
  blob_name: string;
  uploaded_by: string | null;
  created_at: string;
}

export function attachmentJson(ctx: Ctx, r: AttachmentRow): Record<string, unknown> {
  return {
    id: r.id,
    fileName: r.file_name,
    mimeType: r.mime_type,
    size: r.size,
    createdAt: r.created_at,
    uploadedBy: userRef(ctx, r.uploaded_by),
  };
}

export interface NotificationRow {
  id: string;
  type: string;
  kind: string | null;
  title: string;
  body: string | null;
  read: number;
  created_at: string;
  task_id: string | null;
  issue_id: string | null;
  project_id: string | null;
}

export function notificationJson(ctx: Ctx, r: NotificationRow): Record<string, unknown> {
  const project = r.project_id
    ? (ctx.db.prepare('SELECT name FROM projects WHERE id = ?').get(r.project_id) as
        { name: string } | undefined)
    : undefined;
  return {
    id: r.id,
    type: r.type,
    kind: r.kind,
    title: r.title,
    body: r.body,
    read: r.read === 1,
    createdAt: r.created_at,
    taskId: r.task_id,
    issueId: r.issue_id,
    projectId: r.project_id,
    projectName: project?.name ?? null,
  };
}
