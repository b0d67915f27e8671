// @vitest-environment node
// Every service operation against the local stand-in service, through the real client and
// its normalisers: what the client sends must be what the service reads, and what the service
// answers must read back as the records the views expect.

import { addDays, mondayOf, todayKey } from './dateKeys';
import { IssueStatuses, TaskStatuses } from './enums';
import { failureMessage, normalizeFailure } from './serviceError';
import { normalizeOrgIdentity, type Task } from './records';
import type { FetchImpl } from './restClient';
import { createServiceClient, fetchCurrentOrganization, type ServiceClient } from './serviceClient';

interface DevService {
  url: string;
  close(): Promise<void>;
}
interface IssuedToken {
  access_token: string;
  user_id: string;
  org_id: string;
  org_name: string;
}

// Imported by path at run time so the interface's type check does not pull in the service.
const SERVICE_MODULE = 'devservice';

const nodeFetch: FetchImpl = (url, init) => fetch(url, init);

let svc: DevService;
let session: IssuedToken;
let client: ServiceClient;
const TODAY = todayKey(Date.now());

async function admin<T = unknown>(path: string, body: unknown = {}): Promise<T> {
  const res = await fetch(`${svc.url}/__admin${path}`, {
    method: 'POST',
    headers: { 'content-type': 'application/json' },
    body: JSON.stringify(body),
  });
  if (!res.ok) throw new Error(`admin ${path}: HTTP ${res.status} ${await res.text()}`);
  return (await res.json()) as T;
}

function makeClient(token: string | null, extra: { timeoutMs?: number } = {}): ServiceClient {
  return createServiceClient({
    baseUrl: `${svc.url}/api`,
    getToken: () => token,
    fetchImpl: nodeFetch,
    clientName: 'desktop',
    getUserId: async () => session.user_id,
    logError: () => {},
    ...extra,
  });
}

async function failureOf(p: Promise<unknown>) {
  try {
    await p;
  } catch (err) {
    return err as { status: number; code: string | null; message: string; data?: unknown };
  }
  throw new Error('expected the call to fail');
}

const PNG = Uint8Array.from([
  0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a, 0, 0, 0, 0x0d, 0x49, 0x48, 0x44, 0x52, 0, 0, 0, 1,
  0, 0, 0, 1, 8, 6, 0, 0, 0, 0x1f, 0x15, 0xc4, 0x89,
]);

beforeAll(async () => {
  const mod = (await import(/* @vite-ignore */ SERVICE_MODULE)) as {
    startDevService(config: object): Promise<DevService>;
  };
  svc = await mod.startDevService({ port: 0, dbPath: ':memory:', admin: true, autoApprove: true });
  session = await admin<IssuedToken>('/tokens');
  client = makeClient(session.access_token);
}, 60_000);

afterAll(async () => {
  await svc?.close();
});

function expectTask(t: Task) {
  expect(t.id).not.toBe('');
  expect(TaskStatuses.is(t.status)).toBe(true);
  if (t.dueDate !== null) expect(t.dueDate).toMatch(/^\d{4}-\d{2}-\d{2}$/);
}

describe('current organization', () => {
  it('reads the workspace and the signed-in user', async () => {
    const response = await fetchCurrentOrganization(
      `${svc.url}/api`,
      session.access_token,
      nodeFetch,
    );
    expect(response.status).toBe(200);
    const org = normalizeOrgIdentity(await response.json());
    expect(org).toMatchObject({ id: session.org_id, name: session.org_name });
    expect(org.currentUser?.id).toBe(session.user_id);
    expect(org.currentUser?.email).toContain('@');
  });
});

describe('tasks', () => {
  it('lists my tasks over every bucket, with a limit and a search', async () => {
    const { tasks, total } = await client.listMyTasks();
    expect(total).toBe(tasks.length);
    expect(tasks.length).toBeGreaterThan(0);
    expect(tasks.length).toBeLessThanOrEqual(50);
    tasks.forEach(expectTask);
    expect(tasks.every((t) => t.project.id !== '' && t.project.name !== '')).toBe(true);

    const few = await client.listMyTasks({ limit: 3 });
    expect(few.tasks).toHaveLength(3);

    const word = tasks[0]!.title.split(/\s+/)[0]!;
    const found = await client.listMyTasks({ search: word, limit: 500 });
    expect(found.tasks.length).toBeGreaterThan(0);
    expect(found.tasks.every((t) => t.title.toLowerCase().includes(word.toLowerCase()))).toBe(true);
  });

  it('includes work done since a day only when asked', async () => {
    const open = await client.listMyTasks({ limit: 500 });
    expect(open.tasks.some((t) => t.status === 'DONE')).toBe(false);
    const withDone = await client.listMyTasks({
      limit: 500,
      includeDoneSince: addDays(mondayOf(TODAY), -7),
    });
    const done = withDone.tasks.filter((t) => t.status === 'DONE');
    expect(done.length).toBeGreaterThan(0);
    expect(done.every((t) => t.completedAt !== null)).toBe(true);
  });

  it('lists tasks delegated to agents', async () => {
    const { tasks, total } = await client.listDelegatedToAgents({
      limit: 200,
      includeDoneSince: addDays(TODAY, -30),
    });
    expect(total).toBe(tasks.length);
    expect(tasks.some((t) => t.status === 'BLOCKED')).toBe(true);
    expect(tasks.every((t) => t.assignee?.id)).toBe(true);
  });

  it('pages a project and finds a task in it', async () => {
    const { projects } = await client.listProjects();
    const project = projects.find((p) => (p.taskCount ?? 0) > 3)!;
    const page = await client.listProjectTasks(project.id, 2, 1);
    expect(page.tasks).toHaveLength(2);
    expect(page.total).toBeGreaterThan(2);
    const second = await client.listProjectTasks(project.id, 2, 2);
    expect(second.tasks[0]!.id).not.toBe(page.tasks[0]!.id);
    const found = await client.findProjectTask(project.id, second.tasks[1]!.id);
    expect(found?.id).toBe(second.tasks[1]!.id);
    await expect(client.findProjectTask(project.id, 'no-such-task')).resolves.toBeNull();
  });

  it('creates, edits, completes, reopens, reassigns and deletes a task', async () => {
    const { projects } = await client.listProjects();
    const project = projects.find((p) => p.isMine)!;
    const created = await client.createTask({
      projectId: project.id,
      title: 'Contract task',
      priority: 'HIGH',
      dueDate: addDays(TODAY, 2),
      description: 'From the contract suite',
    });
    expect(created).toMatchObject({
      title: 'Contract task',
      priority: 'HIGH',
      dueDate: addDays(TODAY, 2),
      description: 'From the contract suite',
      project: { id: project.id },
      assignee: { id: session.user_id },
    });

    const edited = await client.updateTask(created.id, { title: 'Renamed', dueDate: null });
    expect(edited).toMatchObject({ id: created.id, title: 'Renamed', dueDate: null });

    const done = await client.completeTask(created.id);
    expect(done).toMatchObject({ status: 'DONE', progress: 100 });
    expect(done.completedAt).not.toBeNull();
    expect((await client.reopenTask(created.id)).status).toBe('IN_PROGRESS');

    const members = await client.getProjectMembers(project.id);
    const other = members.find((m) => m.id !== session.user_id)!;
    expect((await client.reassignTask(created.id, other.id)).assignee?.id).toBe(other.id);

    await expect(client.deleteTask(created.id)).resolves.toBeUndefined();
    const again = await failureOf(client.deleteTask(created.id));
    expect(again.status).toBe(404);
    expect(failureMessage(again, 'delete that task')).toBe(
      'That item was not found. It may have been deleted or moved.',
    );
  });

  it('refuses a task without a title with a 400 and a sentence', async () => {
    const { projects } = await client.listProjects();
    const failure = await failureOf(client.createTask({ projectId: projects[0]!.id, title: '' }));
    expect(failure.status).toBe(400);
    expect(normalizeFailure(failure).message).toBeTruthy();
  });

  it('lists the subtasks of a parent only', async () => {
    const { projects } = await client.listProjects();
    const project = projects.find((p) => p.isMine)!;
    const parent = await client.createTask({ projectId: project.id, title: 'Parent' });
    const child = await client.createTask({
      projectId: project.id,
      title: 'Child',
      parentId: parent.id,
    });
    expect(child.parent).toEqual({ id: parent.id, title: 'Parent' });
    const subtasks = await client.listSubtasks(project.id, parent.id);
    expect(subtasks.map((t) => t.id)).toEqual([child.id]);
  });
});

describe('AI-backed operations', () => {
  it('parses free text, writes a focus brief and drafts a reply', async () => {
    const parsed = await client.parseTask('Call the supplier tomorrow urgent');
    expect(parsed.title).not.toBe('');
    if (parsed.dueDate) expect(parsed.dueDate).toMatch(/^\d{4}-\d{2}-\d{2}$/);

    const brief = await client.focusBrief(TODAY);
    expect(brief.brief).not.toBe('');
    expect(typeof brief.usedAi).toBe('boolean');

    const { tasks } = await client.listDelegatedToAgents();
    const draft = await client.draftReply(tasks.find((t) => t.status === 'BLOCKED')!.id);
    expect(draft.draft).not.toBe('');
    expect(draft.dailyLimit).toEqual(expect.any(Number));
  });

  it('words a spent allowance with the service text and its remedy', async () => {
    await admin('/ai', { dailyLimit: 0 });
    try {
      const failure = await failureOf(client.focusBrief(TODAY));
      expect(failure).toMatchObject({ status: 402, code: 'aiQuotaExceeded' });
      const body = failure.data as { error: string; remedy?: unknown };
      expect(typeof body.remedy).toBe('string');
      // The service's text ends its sentence, so the remedy follows after a space.
      expect(body.error).toMatch(/\.$/);
      expect(failure.message).toBe(`${body.error} ${body.remedy as string}`);
      // The wording reads the service's own text from the body.
      expect(failureMessage(failure, 'build your focus brief')).toBe(body.error);
    } finally {
      await admin('/ai', { dailyLimit: 20, resetUsage: true });
    }
  });
});

describe('attachments', () => {
  it.each(['task', 'issue'] as const)(
    'uploads, lists, downloads and deletes on a %s',
    async (kind) => {
      const owner =
        kind === 'task'
          ? (await client.listMyTasks({ limit: 1 })).tasks[0]!.id
          : (await client.listIssues()).issues[0]!.id;
      const ops =
        kind === 'task'
          ? {
              upload: client.uploadTaskAttachment,
              list: client.listTaskAttachments,
              download: client.downloadTaskAttachment,
              remove: client.deleteTaskAttachment,
            }
          : {
              upload: client.uploadIssueAttachment,
              list: client.listIssueAttachments,
              download: client.downloadIssueAttachment,
              remove: client.deleteIssueAttachment,
            };
      const uploaded = await ops.upload(owner, {
        fileName: 'pixel "one".png',
        mimeType: 'image/png',
        bytes: PNG,
      });
      expect(uploaded).toMatchObject({
        fileName: 'pixel one.png',
        mimeType: 'image/png',
        size: PNG.length,
      });
      expect((await ops.list(owner)).map((a) => a.id)).toContain(uploaded.id);
      expect(Array.from(await ops.download(owner, uploaded.id))).toEqual(Array.from(PNG));
      await ops.remove(owner, uploaded.id);
      expect((await ops.list(owner)).map((a) => a.id)).not.toContain(uploaded.id);
    },
  );
});

describe('comments', () => {
  it('posts and lists comments on a task as plain text', async () => {
    const task = (await client.listMyTasks({ limit: 1 })).tasks[0]!;
    const posted = await client.createComment({ taskId: task.id, content: 'Looks good to me' });
    expect(posted).toMatchObject({ content: 'Looks good to me', author: { id: session.user_id } });
    const listed = await client.listComments({ taskId: task.id });
    expect(listed.map((c) => c.id)).toContain(posted.id);
    expect(listed.every((c) => !/<\/?(p|div)>/.test(c.content))).toBe(true);
  });

  it('posts and lists comments on an issue', async () => {
    const issue = (await client.listIssues()).issues[0]!;
    const posted = await client.createComment({ issueId: issue.id, content: 'Seen it' });
    const listed = await client.listComments({ issueId: issue.id });
    expect(listed.map((c) => c.id)).toContain(posted.id);
  });

  it('reads the seeded rich-text comments as plain text', async () => {
    const { tasks } = await client.listMyTasks({ limit: 500 });
    const { tasks: delegated } = await client.listDelegatedToAgents({ limit: 200 });
    const all = await Promise.all(
      [...tasks, ...delegated].slice(0, 60).map((t) => client.listComments({ taskId: t.id })),
    );
    const comments = all.flat();
    expect(comments.length).toBeGreaterThan(0);
    expect(comments.every((c) => c.content !== '' && !/<\/?(p|div|br|a)\b/i.test(c.content))).toBe(
      true,
    );
  });
});

describe('projects', () => {
  it('lists projects with isMine and reads members', async () => {
    const { projects, total } = await client.listProjects();
    expect(total).toBe(projects.length);
    expect(projects.some((p) => p.isMine === true)).toBe(true);
    expect(projects.every((p) => p.id !== '' && p.name !== '')).toBe(true);
    const members = await client.getProjectMembers(projects[0]!.id);
    expect(members.length).toBeGreaterThan(0);
    expect(new Set(members.map((m) => m.id)).size).toBe(members.length);

    const anonymous = createServiceClient({
      baseUrl: `${svc.url}/api`,
      getToken: () => session.access_token,
      fetchImpl: nodeFetch,
      logError: () => {},
    });
    expect((await anonymous.listProjects()).projects[0]).not.toHaveProperty('isMine');
  });
});

describe('issues', () => {
  it('lists issues newest first with a total', async () => {
    const { issues, total } = await client.listIssues();
    expect(issues.length).toBeGreaterThan(0);
    expect(total).toBeGreaterThanOrEqual(issues.length);
    const dated = issues.filter((i) => i.reportedAt !== '').map((i) => i.reportedAt);
    expect(dated).toEqual([...dated].sort().reverse());
    expect(issues.every((i) => IssueStatuses.is(i.status))).toBe(true);
    expect(issues.some((i) => i.projectId === null)).toBe(true);
  });

  it('logs, updates with the revision, refuses a stale one and resolves', async () => {
    const logged = await client.logIssue({
      title: 'Printer on fire',
      type: 'OPERATIONAL',
      severity: 'CRITICAL',
      description: 'Smoke',
    });
    expect(logged).toMatchObject({ title: 'Printer on fire', status: 'OPEN', projectId: null });
    const moved = await client.updateIssue(
      logged.id,
      { status: 'INVESTIGATING' },
      logged.updateRevision,
    );
    expect(moved.status).toBe('INVESTIGATING');
    expect(moved.updateRevision).not.toBe(logged.updateRevision);

    const stale = await failureOf(
      client.updateIssue(logged.id, { title: 'Stale' }, logged.updateRevision),
    );
    expect(stale.status).toBe(409);
    expect(failureMessage(stale, 'save that change')).toBe(normalizeFailure(stale).message);

    const resolved = await client.resolveIssue(logged.id, 'Extinguished');
    expect(resolved).toMatchObject({ status: 'RESOLVED', resolution: 'Extinguished' });
    expect((await client.getIssue(logged.id)).status).toBe('RESOLVED');
    const wontFix = await client.logIssue({ title: 'x', type: 'OTHER', severity: 'LOW' });
    expect((await client.resolveIssue(wontFix.id, 'No', 'WONT_FIX')).status).toBe('WONT_FIX');
  });
});

describe('ideas', () => {
  it('lists by scope, creates, changes status, asks for feedback and promotes', async () => {
    const all = await client.listIdeas();
    expect(all.length).toBeGreaterThan(0);
    await expect(client.listIdeas({ scope: 'mine' })).resolves.toEqual(expect.any(Array));

    const idea = await client.createIdea({ title: 'Office plants', description: 'More green' });
    expect(idea).toMatchObject({ title: 'Office plants', status: 'NEW' });
    const exploring = await client.updateIdea(idea.id, {
      status: 'EXPLORING',
      expectedUpdateRevision: idea.updateRevision,
    });
    expect(exploring.status).toBe('EXPLORING');
    expect((await client.getIdea(idea.id)).status).toBe('EXPLORING');

    const reviewed = await client.ideaFeedback(idea.id);
    expect(reviewed.idea.id).toBe(idea.id);
    expect(reviewed.feedback).not.toBeNull();

    const { projects } = await client.listProjects();
    const promoted = await client.promoteIdea(idea.id, 'task', projects.find((p) => p.isMine)!.id);
    expect(promoted).toMatchObject({ target: 'task', idea: { status: 'PROMOTED' } });
  });
});

describe('companion notifications', () => {
  it('lists, marks some and then all read', async () => {
    const first = await client.listCompanionNotifications();
    expect(first.notifications.length).toBeGreaterThan(0);
    const unread = first.notifications.filter((n) => !n.read);
    expect(first.unread).toBeGreaterThanOrEqual(unread.length > 0 ? 1 : 0);
    if (unread.length > 0) {
      const { updated } = await client.markCompanionNotificationsRead({ ids: [unread[0]!.id] });
      expect(updated).toBe(1);
    }
    await client.markCompanionNotificationsRead({ ids: [] });
    await client.markCompanionNotificationsRead({ all: true });
    expect((await client.listCompanionNotifications()).unread).toBe(0);
  });
});

describe('feedback', () => {
  it('submits feedback and gets an id back', async () => {
    const { id } = await client.submitFeedback({
      type: 'BUG',
      title: '  Contract  ',
      description: ' It works ',
      page: 'desktop:settings',
      app: 'desktop',
      appVersion: '0.3.5',
      platform: 'x'.repeat(300),
    });
    expect(id).not.toBe('');
  });
});

describe('failures', () => {
  it('refuses without a token before sending', async () => {
    await expect(makeClient(null).listMyTasks()).rejects.toMatchObject({ code: 'NO_TOKEN' });
  });

  it('reads an expired token as OAUTH_TOKEN_EXPIRED', async () => {
    const other = await admin<IssuedToken>('/tokens');
    await admin('/tokens/expire', { token: other.access_token });
    const failure = await failureOf(makeClient(other.access_token).listMyTasks());
    expect(failure).toMatchObject({ status: 401, code: 'OAUTH_TOKEN_EXPIRED' });
    expect(failureMessage(failure, 'load tasks')).toBe(
      'Your session expired. Sign in again to continue.',
    );
  });

  it('times out a slow answer with TIMEOUT', async () => {
    await admin('/faults', { method: 'GET', path: '/api/projects', delayMs: 1500 });
    const failure = await failureOf(
      makeClient(session.access_token, { timeoutMs: 300 }).listProjects(),
    );
    expect(failure).toMatchObject({ status: 0, code: 'TIMEOUT' });
  });

  it('reads an injected error body that is not JSON', async () => {
    await admin('/faults', { method: 'GET', path: '/api/tasks/mine', status: 422, body: 'nope' });
    const failure = await failureOf(client.listMyTasks());
    expect(failure).toEqual({
      status: 422,
      code: null,
      message: 'Request failed (HTTP 422)',
      data: null,
    });
  });
});
