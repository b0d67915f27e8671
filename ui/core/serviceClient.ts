// Every operation of the service, each with its path, query, body, time-out and normalisation.

import type { IssueSeverity, IssueStatus, IssueType, TaskPriority, TaskStatus } from './enums';
import { TaskPriorities } from './enums';
import { arrayOrEmpty, asRecord, idText, isPresent, isRecord, numberOrNull, text } from './json';
import { buildMultipartBody } from './multipart';
import {
  normalizeAttachment,
  normalizeComment,
  normalizeCompanionNotification,
  normalizeIdea,
  normalizeIssue,
  normalizePerson,
  normalizeProject,
  normalizeTask,
  type Attachment,
  type Comment,
  type CompanionNotification,
  type Idea,
  type Issue,
  type Person,
  type Project,
  type Task,
} from './records';
import {
  AI_TIMEOUT_MS,
  createRestClient,
  type FetchImpl,
  type FetchResponse,
  type RestClient,
  type RestClientOptions,
} from './restClient';
import { apiPath } from './service/path';

export interface TaskList {
  tasks: Task[];
  total: number;
}

export interface ProjectList {
  projects: Project[];
  total: number;
}

export interface IssueList {
  issues: Issue[];
  total: number;
}

export interface NewTask {
  projectId: string;
  title: string;
  description?: string | null;
  status?: TaskStatus | null;
  priority?: TaskPriority | null;
  dueDate?: string | null;
  parentId?: string | null;
  assigneeId?: string | null;
  sourceUrl?: string | null;
}

export interface TaskChanges {
  title?: string;
  description?: string | null;
  dueDate?: string | null;
  priority?: TaskPriority;
  status?: TaskStatus;
  progress?: number;
  assigneeId?: string | null;
}

export interface AiAllowance {
  remainingToday: number | null;
  dailyLimit: number | null;
}

export interface DraftReply extends AiAllowance {
  draft: string;
}

export interface FocusBrief extends AiAllowance {
  brief: string;
  usedAi: boolean;
}

export interface ParsedTask {
  title: string;
  description?: string;
  dueDate?: string;
  priority?: TaskPriority;
  suggestedProjectId?: string;
}

export interface CommentQuery {
  taskId?: string;
  issueId?: string;
  threadKind?: string;
}

export interface NewComment {
  content: string;
  taskId?: string;
  issueId?: string;
  threadKind?: string;
  parentId?: string;
}

export interface NewIssue {
  title: string;
  type: IssueType;
  severity: IssueSeverity;
  projectId?: string | null;
  description?: string | null;
}

export interface IssueChanges {
  status?: IssueStatus;
  title?: string;
  description?: string | null;
  severity?: IssueSeverity;
  type?: IssueType;
}

export interface NewIdea {
  title: string;
  description?: string | null;
  projectId?: string | null;
  sourceUrl?: string | null;
}

export interface IdeaFeedbackResult {
  /** As the service sent it. */
  feedback: unknown;
  idea: Idea;
}

export interface PromotionResult {
  target: string;
  idea: Idea;
}

export interface CompanionNotificationList {
  notifications: CompanionNotification[];
  unread: number;
  unreadCapped: boolean;
}

export type MarkReadRequest = { all: true } | { ids: readonly string[] };

export interface FeedbackSubmission {
  type: string;
  title: string;
  description: string;
  page?: string;
  app?: string;
  appVersion?: string;
  platform?: string;
}

export interface FileUpload {
  fileName: string;
  mimeType: string;
  bytes: Uint8Array;
}

export interface ServiceClient extends RestClient {
  listMyTasks(query?: {
    limit?: number;
    search?: string;
    includeDoneSince?: string;
  }): Promise<TaskList>;
  listDelegatedToAgents(query?: { limit?: number; includeDoneSince?: string }): Promise<TaskList>;
  listProjectTasks(projectId: string, limit?: number, page?: number): Promise<TaskList>;
  findProjectTask(projectId: string, taskId: string): Promise<Task | null>;
  listSubtasks(projectId: string, parentId: string): Promise<Task[]>;
  createTask(input: NewTask): Promise<Task>;
  updateTask(id: string, changes: TaskChanges): Promise<Task>;
  completeTask(id: string): Promise<Task>;
  reopenTask(id: string): Promise<Task>;
  reassignTask(id: string, assigneeId: string | null): Promise<Task>;
  deleteTask(id: string): Promise<void>;
  draftReply(taskId: string): Promise<DraftReply>;
  focusBrief(today: string, projectId?: string | null): Promise<FocusBrief>;
  parseTask(input: string): Promise<ParsedTask>;

  listTaskAttachments(taskId: string): Promise<Attachment[]>;
  uploadTaskAttachment(taskId: string, file: FileUpload): Promise<Attachment>;
  downloadTaskAttachment(taskId: string, attachmentId: string): Promise<Uint8Array>;
  deleteTaskAttachment(taskId: string, attachmentId: string): Promise<void>;

  listComments(query: CommentQuery): Promise<Comment[]>;
  createComment(input: NewComment): Promise<Comment>;

  listProjects(): Promise<ProjectList>;
  getProjectMembers(projectId: string): Promise<Person[]>;

  listIssues(
    filters?: Record<string, string | null | undefined>,
    limit?: number,
  ): Promise<IssueList>;
  getIssue(id: string): Promise<Issue>;
  logIssue(input: NewIssue): Promise<Issue>;
  updateIssue(id: string, changes: IssueChanges, expectedUpdateRevision: number): Promise<Issue>;
  resolveIssue(id: string, resolution: string, status?: 'RESOLVED' | 'WONT_FIX'): Promise<Issue>;
  listIssueAttachments(issueId: string): Promise<Attachment[]>;
  uploadIssueAttachment(issueId: string, file: FileUpload): Promise<Attachment>;
  downloadIssueAttachment(issueId: string, attachmentId: string): Promise<Uint8Array>;
  deleteIssueAttachment(issueId: string, attachmentId: string): Promise<void>;

  listIdeas(filters?: Record<string, string | null | undefined>): Promise<Idea[]>;
  getIdea(id: string): Promise<Idea>;
  createIdea(input: NewIdea): Promise<Idea>;
  updateIdea(
    id: string,
    changes: { status: string; expectedUpdateRevision: number },
  ): Promise<Idea>;
  ideaFeedback(id: string): Promise<IdeaFeedbackResult>;
  promoteIdea(id: string, target: string, projectId: string | null): Promise<PromotionResult>;

  listCompanionNotifications(): Promise<CompanionNotificationList>;
  markCompanionNotificationsRead(request: MarkReadRequest): Promise<{ updated: number }>;

  submitFeedback(input: FeedbackSubmission): Promise<{ id: string }>;
}

export const PROJECTS_SHAPE_ERROR = 'The projects list came back in an unexpected shape.';
const PROJECT_TASK_PAGE = 200;
const PROJECT_TASK_MAX_PAGES = 10;

/** "name=value&…" with every value percent-encoded; empty when nothing is given. */
export function buildQuery(pairs: readonly (readonly [string, unknown])[]): string {
  const parts = pairs
    .filter(([, value]) => value !== undefined && value !== null)
    .map(([name, value]) => `${name}=${encodeURIComponent(String(value))}`);
  return parts.length ? `?${parts.join('&')}` : '';
}

/** Copies the listed keys that are not undefined, in the listed order. */
function pick<T extends object>(source: T, keys: readonly (keyof T)[]): Record<string, unknown> {
  const out: Record<string, unknown> = {};
  for (const key of keys) if (source[key] !== undefined) out[key as string] = source[key];
  return out;
}

/** Copies the listed keys whose value is non-empty text (or any other non-null value). */
function pickNonEmpty<T extends object>(
  source: T,
  keys: readonly (keyof T)[],
): Record<string, unknown> {
  const out: Record<string, unknown> = {};
  for (const key of keys) {
    const value = source[key];
    if (value !== undefined && value !== null && value !== '') out[key as string] = value;
  }
  return out;
}

/** The response as a list: an array, or an object's array under `field`; else empty. */
function listFrom(response: unknown, field?: string): unknown[] {
  if (Array.isArray(response)) return response;
  if (field && isRecord(response) && Array.isArray(response[field])) {
    return response[field] as unknown[];
  }
  return [];
}

function allowance(r: Record<string, unknown>): AiAllowance {
  return { remainingToday: numberOrNull(r.remainingToday), dailyLimit: numberOrNull(r.dailyLimit) };
}

/** Rethrows a failed AI call with the service's `remedy` appended to its message. */
function withRemedy(err: unknown): never {
  if (isRecord(err) && typeof err.message === 'string') {
    const remedy = asRecord(err.data).remedy;
    if (typeof remedy === 'string' && !err.message.includes(remedy)) {
      // A message that already ends a sentence takes the remedy after a space only.
      const joint = /[.!?]$/.test(err.message) ? ' ' : '. ';
      throw { ...err, message: `${err.message}${joint}${remedy}` };
    }
  }
  throw err;
}

export function createServiceClient(options: RestClientOptions): ServiceClient {
  const rest = createRestClient(options);
  const json = rest.requestJson.bind(rest);

  const tasksFrom = (response: unknown): TaskList => {
    const tasks = listFrom(response).map(normalizeTask);
    return { tasks, total: tasks.length };
  };

  async function listProjectTasks(
    projectId: string,
    limit = PROJECT_TASK_PAGE,
    page = 1,
  ): Promise<TaskList> {
    const query = buildQuery([
      ['projectId', projectId],
      ['page', page],
      ['limit', limit],
    ]);
    const response = await json(`/tasks${query}`);
    const tasks = listFrom(response, 'data').map(normalizeTask);
    const total = numberOrNull(asRecord(response).total);
    return { tasks, total: total ?? tasks.length };
  }

  async function updateTask(id: string, changes: TaskChanges): Promise<Task> {
    const body = pick(changes, [
      'title',
      'description',
      'dueDate',
      'priority',
      'status',
      'progress',
      'assigneeId',
    ]);
    return normalizeTask(await json(apiPath`/tasks/${id}`, { method: 'PUT', body }));
  }

  const attachmentOps = (kind: 'tasks' | 'issues') => ({
    list: async (ownerId: string) =>
      listFrom(await json(apiPath`/${kind}/${ownerId}/attachments`)).map(normalizeAttachment),
    upload: async (ownerId: string, file: FileUpload) => {
      const multipart = buildMultipartBody('file', file.fileName, file.mimeType, file.bytes);
      return normalizeAttachment(
        await rest.upload(
          apiPath`/${kind}/${ownerId}/attachments`,
          multipart.body,
          multipart.contentType,
        ),
      );
    },
    download: (ownerId: string, attachmentId: string) =>
      rest.downloadBytes(apiPath`/${kind}/${ownerId}/attachments/${attachmentId}/download`),
    remove: async (ownerId: string, attachmentId: string) => {
      await json(apiPath`/${kind}/${ownerId}/attachments/${attachmentId}`, { method: 'DELETE' });
    },
  });
  const taskFiles = attachmentOps('tasks');
  const issueFiles = attachmentOps('issues');

  return {
    ...rest,

    async listMyTasks({ limit = 50, search, includeDoneSince } = {}) {
      const query = buildQuery([
        ['limit', limit],
        ['search', search],
        ['includeDoneSince', includeDoneSince],
      ]);
      return tasksFrom(await json(`/tasks/mine${query}`));
    },

    async listDelegatedToAgents({ limit = 25, includeDoneSince } = {}) {
      const query = buildQuery([
        ['limit', limit],
        ['includeDoneSince', includeDoneSince],
      ]);
      return tasksFrom(await json(`/tasks/delegated-to-agents${query}`));
    },

    listProjectTasks,

    async findProjectTask(projectId, taskId) {
      for (let page = 1; page <= PROJECT_TASK_MAX_PAGES; page += 1) {
        const { tasks, total } = await listProjectTasks(projectId, PROJECT_TASK_PAGE, page);
        const found = tasks.find((t) => t.id === taskId);
        if (found) return found;
        if (tasks.length < PROJECT_TASK_PAGE || page * PROJECT_TASK_PAGE >= total) return null;
      }
      return null;
    },

    async listSubtasks(projectId, parentId) {
      const response = await json(
        `/tasks${buildQuery([
          ['projectId', projectId],
          ['parentId', parentId],
        ])}`,
      );
      return listFrom(response)
        .filter((entry) => {
          const r = asRecord(entry);
          const parent = isPresent(r.parentId) ? r.parentId : asRecord(r.parent).id;
          return isPresent(parent) && idText(parent) === parentId;
        })
        .map(normalizeTask);
    },

    async createTask(input) {
      // With no assignee given, a new task goes to the signed-in user when their id is known.
      const assigneeId =
        input.assigneeId !== undefined ? input.assigneeId : ((await rest.getUserId()) ?? undefined);
      const body = {
        projectId: input.projectId,
        title: input.title,
        ...pick({ ...input, assigneeId }, [
          'description',
          'status',
          'priority',
          'dueDate',
          'parentId',
          'assigneeId',
          'sourceUrl',
        ]),
      };
      return normalizeTask(await json('/tasks', { method: 'POST', body }));
    },

    updateTask,
    completeTask: (id) => updateTask(id, { status: 'DONE', progress: 100 }),
    reopenTask: (id) => updateTask(id, { status: 'IN_PROGRESS' }),
    reassignTask: (id, assigneeId) => updateTask(id, { assigneeId }),

    async deleteTask(id) {
      await json(apiPath`/tasks/${id}`, { method: 'DELETE' });
    },

    async draftReply(taskId) {
      try {
        const r = asRecord(
          await json(apiPath`/tasks/${taskId}/draft-reply`, {
            method: 'POST',
            timeoutMs: AI_TIMEOUT_MS,
          }),
        );
        return { draft: text(r.draft), ...allowance(r) };
      } catch (err) {
        return withRemedy(err);
      }
    },

    async focusBrief(today, projectId) {
      const body: Record<string, unknown> = { today };
      if (projectId) body.projectId = projectId;
      try {
        const r = asRecord(
          await json('/tasks/focus-brief', { method: 'POST', body, timeoutMs: AI_TIMEOUT_MS }),
        );
        return { brief: text(r.brief), usedAi: r.usedAi === true, ...allowance(r) };
      } catch (err) {
        return withRemedy(err);
      }
    },

    async parseTask(input) {
      const r = asRecord(
        await json('/tasks/parse-nl', {
          method: 'POST',
          body: { text: input },
          timeoutMs: AI_TIMEOUT_MS,
        }),
      );
      const parsed: ParsedTask = { title: r.title === undefined ? input : text(r.title) };
      if (typeof r.description === 'string' && r.description !== '') {
        parsed.description = r.description;
      }
      if (typeof r.dueDate === 'string' && r.dueDate !== '')
        parsed.dueDate = r.dueDate.slice(0, 10);
      if (TaskPriorities.is(r.priority)) parsed.priority = r.priority;
      if (typeof r.suggestedProjectId === 'string' && r.suggestedProjectId !== '') {
        parsed.suggestedProjectId = r.suggestedProjectId;
      }
      return parsed;
    },

    listTaskAttachments: taskFiles.list,
    uploadTaskAttachment: taskFiles.upload,
    downloadTaskAttachment: taskFiles.download,
    deleteTaskAttachment: taskFiles.remove,

    async listComments(query) {
      const q = buildQuery([
        ['taskId', query.taskId || undefined],
        ['issueId', query.issueId || undefined],
        ['threadKind', query.threadKind || undefined],
      ]);
      return listFrom(await json(`/comments${q}`)).map(normalizeComment);
    },

    async createComment(input) {
      const body = {
        content: input.content,
        ...pickNonEmpty(input, ['taskId', 'issueId', 'threadKind', 'parentId']),
      };
      return normalizeComment(await json('/comments', { method: 'POST', body }));
    },

    async listProjects() {
      const userId = await rest.getUserId();
      const response = await json('/projects');
      const entries = Array.isArray(response)
        ? response
        : isRecord(response) && Array.isArray(response.data)
          ? (response.data as unknown[])
          : null;
      if (!entries) throw new Error(PROJECTS_SHAPE_ERROR);
      const projects = entries.map((entry) => normalizeProject(entry, userId));
      return { projects, total: projects.length };
    },

    async getProjectMembers(projectId) {
      const response = asRecord(await json(apiPath`/projects/${projectId}`));
      const seen = new Set<string>();
      const people: Person[] = [];
      for (const entry of arrayOrEmpty(response.members)) {
        const member = asRecord(entry);
        const person = normalizePerson(isRecord(member.user) ? member.user : member);
        if (person.id === '' || seen.has(person.id)) continue;
        seen.add(person.id);
        people.push(person);
      }
      return people;
    },

    async listIssues(filters = {}, limit = 500) {
      const pairs: [string, unknown][] = Object.entries(filters).filter(
        ([, value]) => value !== undefined && value !== null && value !== '',
      );
      pairs.push(['limit', limit]);
      const response = await json(`/issues${buildQuery(pairs)}`);
      const issues = listFrom(response, 'issues').map(normalizeIssue);
      issues.sort(compareReportedDescending);
      const total = numberOrNull(asRecord(response).total);
      return { issues, total: total ?? issues.length };
    },

    getIssue: async (id) => normalizeIssue(await json(apiPath`/issues/${id}`)),

    async logIssue(input) {
      const body = {
        title: input.title,
        type: input.type,
        severity: input.severity,
        ...pickNonEmpty(input, ['projectId', 'description']),
      };
      return normalizeIssue(await json('/issues', { method: 'POST', body }));
    },

    async updateIssue(id, changes, expectedUpdateRevision) {
      const body = {
        ...pick(changes, ['status', 'title', 'description', 'severity', 'type']),
        expectedUpdateRevision,
      };
      return normalizeIssue(await json(apiPath`/issues/${id}`, { method: 'PUT', body }));
    },

    async resolveIssue(id, resolution, status = 'RESOLVED') {
      const body = { resolution, status };
      return normalizeIssue(await json(apiPath`/issues/${id}/resolve`, { method: 'POST', body }));
    },

    listIssueAttachments: issueFiles.list,
    uploadIssueAttachment: issueFiles.upload,
    downloadIssueAttachment: issueFiles.download,
    deleteIssueAttachment: issueFiles.remove,

    async listIdeas(filters = {}) {
      const pairs = Object.entries(filters).filter(
        ([, value]) => value !== undefined && value !== null && value !== '',
      );
      return listFrom(await json(`/ideas${buildQuery(pairs)}`)).map(normalizeIdea);
    },

    getIdea: async (id) => normalizeIdea(await json(apiPath`/ideas/${id}`)),

    async createIdea(input) {
      const body = {
        title: input.title,
        ...pickNonEmpty(input, ['description', 'projectId', 'sourceUrl']),
      };
      return normalizeIdea(await json('/ideas', { method: 'POST', body }));
    },

    async updateIdea(id, changes) {
      const body = {
        status: changes.status,
        expectedUpdateRevision: changes.expectedUpdateRevision,
      };
      return normalizeIdea(await json(apiPath`/ideas/${id}`, { method: 'PUT', body }));
    },

    async ideaFeedback(id) {
      const r = asRecord(
        await json(apiPath`/ideas/${id}/feedback`, { method: 'POST', timeoutMs: AI_TIMEOUT_MS }),
      );
      return {
        feedback: r.feedback === undefined ? null : r.feedback,
        idea: normalizeIdea(r.idea),
      };
    },

    async promoteIdea(id, target, projectId) {
      const r = asRecord(
        await json(apiPath`/ideas/${id}/promote`, { method: 'POST', body: { target, projectId } }),
      );
      return { target: text(r.target), idea: normalizeIdea(r.idea) };
    },

    async listCompanionNotifications() {
      const r = asRecord(await json('/notifications/companion'));
      const notifications = arrayOrEmpty(r.notifications).map(normalizeCompanionNotification);
      const unread = numberOrNull(r.unread) ?? notifications.filter((n) => !n.read).length;
      return { notifications, unread, unreadCapped: r.unreadCapped === true };
    },

    async markCompanionNotificationsRead(request) {
      let body: Record<string, unknown> = {};
      if ('all' in request && request.all) body = { all: true };
      else if ('ids' in request && request.ids.length > 0) body = { ids: [...request.ids] };
      const r = asRecord(await json('/notifications/companion/read', { method: 'POST', body }));
      return { updated: numberOrNull(r.updated) ?? 0 };
    },

    async submitFeedback(input) {
      const body: Record<string, unknown> = {
        type: input.type,
        title: input.title.trim(),
        description: input.description.trim(),
      };
      if (input.page !== undefined) body.page = input.page.slice(0, 500);
      if (input.app !== undefined) body.app = input.app;
      if (input.appVersion !== undefined) body.appVersion = input.appVersion.slice(0, 40);
      if (input.platform !== undefined) body.platform = input.platform.slice(0, 120);
      const r = asRecord(await json('/feedback/companion', { method: 'POST', body }));
      return { id: text(r.id) };
    },
  };
}

/** Newest report first (text order); issues without a report time last. Stable. */
function compareReportedDescending(a: Issue, b: Issue): number {
  if (a.reportedAt === b.reportedAt) return 0;
  if (a.reportedAt === '') return 1;
  if (b.reportedAt === '') return -1;
  return a.reportedAt < b.reportedAt ? 1 : -1;
}

/**
 * The current-organization call: outside the client pipeline, with only the Authorization
 * header, no client header and no time-out. Callers read the response their own way
 * (normalizeOrgIdentity for the usual reading).
 */
export function fetchCurrentOrganization(
  baseUrl: string,
  token: string,
  fetchImpl: FetchImpl,
  signal?: AbortSignal,
): Promise<FetchResponse> {
  return fetchImpl(`${baseUrl.replace(/\/+$/, '')}/organizations/current`, {
    method: 'GET',
    headers: { Authorization: `Bearer ${token}` },
    ...(signal ? { signal } : {}),
  });
}
