import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import type { DevService } from '../src/server.js';
import { dateKey, addDays } from '../src/util.js';
import { Api, start } from './helpers.js';

let svc: DevService;
let api: Api;
beforeAll(async () => {
  svc = await start();
  api = await Api.demo(svc);
});
afterAll(() => svc.close());

const today = dateKey();
const TASK_FIELDS = [
  'id',
  'title',
  'status',
  'priority',
  'dueDate',
  'progress',
  'projectId',
  'projectName',
  'project',
  'parent',
  'assignee',
];

describe('organization', () => {
  it('answers the workspace, its logo path and the current user', async () => {
    const { status, json } = await api.get('/organizations/current');
    expect(status).toBe(200);
    expect(json).toMatchObject({
      id: 'org_northwind',
      name: 'Northwind Studio',
      currentUser: { id: 'usr_dana', name: 'Dana Whitfield', email: 'dana@northwind.test' },
    });
    const logo = await fetch(`${svc.url}${json.logo}`, {
      headers: { authorization: `Bearer ${api.token}` },
    });
    expect(logo.status).toBe(200);
    expect(logo.headers.get('content-type')).toMatch(/^image\//);
  });
});

describe('tasks', () => {
  it('lists my open tasks over every due-date bucket, with recently done ones on request', async () => {
    const open = await api.get('/tasks/mine?limit=1000');
    expect(open.status).toBe(200);
    expect(Array.isArray(open.json)).toBe(true);
    for (const f of TASK_FIELDS) expect(open.json[0]).toHaveProperty(f);
    const due = open.json.map((t: { dueDate: string | null }) => t.dueDate?.slice(0, 10) ?? null);
    expect(due.some((d: string | null) => d !== null && d < today)).toBe(true);
    expect(due).toContain(today);
    expect(due.some((d: string | null) => d !== null && d > today && d <= addDays(today, 6))).toBe(
      true,
    );
    expect(due.some((d: string | null) => d !== null && d > addDays(today, 7))).toBe(true);
    expect(due).toContain(null);
    expect(open.json.every((t: { status: string }) => t.status !== 'DONE')).toBe(true);
    expect(open.json.some((t: { isRecurring: boolean }) => t.isRecurring)).toBe(true);
    expect(open.json.some((t: { parent: unknown }) => t.parent !== null)).toBe(true);

    const withDone = await api.get(
      `/tasks/mine?limit=1000&includeDoneSince=${addDays(today, -14)}`,
    );
    const done = withDone.json.filter((t: { status: string }) => t.status === 'DONE');
    expect(done.length).toBeGreaterThan(5);
    expect(withDone.json.length).toBeGreaterThan(100);

    expect((await api.get('/tasks/mine')).json).toHaveLength(50);
    const found = await api.get('/tasks/mine?search=hero%20copy');
    expect(found.json.map((t: { title: string }) => t.title)).toEqual([
      'Review homepage hero copy',
    ]);
    expect((await api.get('/tasks/mine?search=100%25')).json).toEqual([]);
  });

  it('lists tasks delegated to agents, blocked first, with done ones since a date', async () => {
    const { json } = await api.get(
      `/tasks/delegated-to-agents?includeDoneSince=${addDays(today, -7)}`,
    );
    expect(json[0].status).toBe('BLOCKED');
    expect(
      json.every((t: { assignee: { isAgentPersona: boolean } }) => t.assignee.isAgentPersona),
    ).toBe(true);
    const statuses = new Set(json.map((t: { status: string }) => t.status));
    for (const s of ['BLOCKED', 'IN_PROGRESS', 'DONE']) expect(statuses).toContain(s);
    // The done task from weeks ago is left out.
    expect(json.filter((t: { status: string }) => t.status === 'DONE')).toHaveLength(2);
  });

  it('pages project tasks with a total and lists subtasks as an array', async () => {
    const p1 = await api.get('/tasks?projectId=prj_ops&page=1&limit=10');
    expect(p1.json.data).toHaveLength(10);
    expect(p1.json.total).toBeGreaterThan(20);
    const p2 = await api.get('/tasks?projectId=prj_ops&page=2&limit=10');
    expect(p2.json.data[0].id).not.toBe(p1.json.data[0].id);
    const mine = await api.get('/tasks/mine?search=launch-day');
    const parent = mine.json[0];
    expect(parent.hasSubtasks).toBe(true);
    const subs = await api.get(`/tasks?projectId=prj_website&parentId=${parent.id}`);
    expect(subs.json).toHaveLength(3);
    expect(subs.json.every((t: { parentId: string }) => t.parentId === parent.id)).toBe(true);
    expect((await api.get('/tasks?projectId=nope')).status).toBe(404);
  });

  it('creates, updates, completes and deletes a task', async () => {
    const created = await api.post('/tasks', {
      projectId: 'prj_website',
      title: '  Call the supplier  ',
      priority: 'CRITICAL',
      dueDate: addDays(today, 1),
      assigneeId: 'usr_dana',
    });
    expect(created.status).toBe(201);
    expect(created.json).toMatchObject({
      title: 'Call the supplier',
      priority: 'CRITICAL',
      status: 'TODO',
    });
    expect(created.json.dueDate.slice(0, 10)).toBe(addDays(today, 1));
    const id = created.json.id;
    const done = await api.put(`/tasks/${id}`, { status: 'DONE', progress: 100 });
    expect(done.json).toMatchObject({ status: 'DONE', progress: 100 });
    expect(done.json.completedAt).toBeTruthy();
    const reopened = await api.put(`/tasks/${id}`, { status: 'IN_PROGRESS' });
    expect(reopened.json.completedAt).toBeNull();
    expect((await api.del(`/tasks/${id}`)).status).toBe(204);
    expect((await api.put(`/tasks/${id}`, { title: 'x' })).status).toBe(404);
    expect((await api.del(`/tasks/${id}`)).status).toBe(404);
  });

  it('schedules the next occurrence when a recurring task is completed', async () => {
    const list = (await api.get('/tasks/mine?limit=1000')).json as Array<{
      id: string;
      title: string;
      isRecurring: boolean;
      dueDate: string | null;
    }>;
    const rec = list.find((t) => t.isRecurring && t.dueDate) as { id: string; title: string };
    await api.put(`/tasks/${rec.id}`, { status: 'DONE' });
    const after = (await api.get('/tasks/mine?limit=1000')).json as Array<{
      id: string;
      title: string;
      isRecurring: boolean;
    }>;
    expect(after.some((t) => t.title === rec.title && t.id !== rec.id && t.isRecurring)).toBe(true);
  });

  it('notifies a teammate assigned a task', async () => {
    const other = await Api.demo(svc, { email: 'marcus@northwind.test' });
    const before = (await other.get('/notifications/companion')).json.unread;
    await api.post('/tasks', {
      projectId: 'prj_mobile',
      title: 'Check the crash logs',
      assigneeId: 'usr_marcus',
    });
    const feed = (await other.get('/notifications/companion')).json;
    expect(feed.unread).toBe(before + 1);
    expect(feed.notifications[0]).toMatchObject({
      type: 'TASK_ASSIGNED',
      taskId: expect.any(String),
      projectName: 'Mobile app 2.0',
    });
  });

  it.each([
    ['no body', undefined, /projectId/],
    ['an array body', '[1,2]', /JSON object/],
    ['malformed JSON', '{"title":', /not valid JSON/],
    ['an empty title', { projectId: 'prj_ops', title: '   ' }, /title/],
    ['a title of the wrong type', { projectId: 'prj_ops', title: 5 }, /title/],
    ['an unknown project', { projectId: 'prj_nope', title: 'x' }, /prj_nope/],
    ['a bad priority', { projectId: 'prj_ops', title: 'x', priority: 'URGENT' }, /priority/],
    ['a bad date', { projectId: 'prj_ops', title: 'x', dueDate: '2026-02-30' }, /dueDate/],
    [
      'an outsider assignee',
      { projectId: 'prj_ops', title: 'x', assigneeId: 'usr_nobody' },
      /assigneeId/,
    ],
    [
      'a parent in another project',
      { projectId: 'prj_ops', title: 'x', parentId: 'tsk_001' },
      /same project/,
    ],
    [
      'a script URL',
      { projectId: 'prj_ops', title: 'x', sourceUrl: 'javascript:alert(1)' },
      /sourceUrl/,
    ],
  ])('refuses a create with %s', async (_name, body, msg) => {
    const res = await api.call(
      'POST',
      '/tasks',
      body,
      body === undefined ? {} : { 'content-type': 'application/json' },
    );
    expect(res.status).toBe(400);
    expect(res.json.error).toMatch(msg);
  });

  it.each([
    ['progress above 100', { progress: 150 }],
    ['an unknown status', { status: 'done' }],
    ['nothing to change', {}],
  ])('refuses an update with %s', async (_name, body) => {
    const res = await api.put('/tasks/tsk_002', body);
    expect(res.status).toBe(400);
    expect(typeof res.json.error).toBe('string');
  });

  it('refuses an oversized body with 413', async () => {
    const res = await api.post('/tasks', {
      projectId: 'prj_ops',
      title: 'x',
      description: 'a'.repeat(400_000),
    });
    expect(res.status).toBe(413);
    expect(res.json.error).toBeTruthy();
  });
});

describe('projects', () => {
  it('lists projects of every status with owners, members and counts', async () => {
    const { json } = await api.get('/projects');
    expect(json.total).toBe(json.data.length);
    const statuses = new Set(json.data.map((p: { status: string }) => p.status));
    expect([...statuses].sort()).toEqual([
      'ACTIVE',
      'CANCELLED',
      'COMPLETED',
      'ON_HOLD',
      'PLANNING',
    ]);
    const web = json.data.find((p: { id: string }) => p.id === 'prj_website');
    expect(web).toMatchObject({
      ownerId: 'usr_dana',
      color: '#4F46E5',
      owner: { name: 'Dana Whitfield' },
    });
    expect(web._count.tasks).toBeGreaterThan(10);
    expect(web.members[0]).toMatchObject({
      userId: expect.any(String),
      user: { id: expect.any(String), email: expect.any(String) },
    });
  });

  it('answers one project with its members, agents marked', async () => {
    const { json } = await api.get('/projects/prj_website');
    const agents = json.members.filter(
      (m: { user: { isAgentPersona: boolean } }) => m.user.isAgentPersona,
    );
    expect(agents.map((m: { user: { name: string } }) => m.user.name).sort()).toEqual([
      'Atlas',
      'Quill',
    ]);
    expect((await api.get('/projects/prj_nope')).status).toBe(404);
  });
});

describe('issues', () => {
  it('lists issues of every status, severity and type, most severe first when cut', async () => {
    const all = (await api.get('/issues')).json;
    expect(all.total).toBeGreaterThanOrEqual(40);
    expect(new Set(all.issues.map((i: { status: string }) => i.status)).size).toBe(7);
    expect(new Set(all.issues.map((i: { type: string }) => i.type)).size).toBe(9);
    expect(all.issues.some((i: { projectId: string | null }) => i.projectId === null)).toBe(true);
    const cut = (await api.get('/issues?limit=5')).json;
    expect(cut.total).toBe(all.total);
    expect(cut.issues.every((i: { severity: string }) => i.severity === 'CRITICAL')).toBe(true);
    const open = (await api.get('/issues?status=OPEN,BLOCKED')).json;
    expect(
      open.issues.every((i: { status: string }) => ['OPEN', 'BLOCKED'].includes(i.status)),
    ).toBe(true);
    expect((await api.get('/issues?status=open')).status).toBe(400);
  });

  it('logs, updates with revisions, refuses stale revisions and bad transitions, and resolves', async () => {
    const created = await api.post('/issues', {
      title: 'Printer is on fire',
      type: 'OPERATIONAL',
      severity: 'HIGH',
      projectId: 'prj_ops',
    });
    expect(created.status).toBe(201);
    expect(created.json).toMatchObject({
      status: 'OPEN',
      updateRevision: 1,
      reporter: { id: 'usr_dana' },
      project: { name: 'Team operations' },
    });
    const id = created.json.id;
    const moved = await api.put(`/issues/${id}`, {
      status: 'INVESTIGATING',
      expectedUpdateRevision: 1,
    });
    expect(moved.json).toMatchObject({ status: 'INVESTIGATING', updateRevision: 2 });
    const stale = await api.put(`/issues/${id}`, { title: 'New title', expectedUpdateRevision: 1 });
    expect(stale.status).toBe(409);
    expect(stale.json.error).toMatch(/changed this issue/);
    expect(
      (await api.put(`/issues/${id}`, { status: 'OPEN', expectedUpdateRevision: 2 })).status,
    ).toBe(400);
    const resolved = await api.post(`/issues/${id}/resolve`, { resolution: 'Extinguished.' });
    expect(resolved.json).toMatchObject({
      status: 'RESOLVED',
      resolution: 'Extinguished.',
      updateRevision: 3,
    });
    expect(resolved.json.resolvedAt).toBeTruthy();
    expect((await api.post(`/issues/${id}/resolve`, {})).status).toBe(409);
    const wontfix = await api.post('/issues', {
      title: 'Legacy icon',
      type: 'QUALITY',
      severity: 'LOW',
    });
    const w = await api.post(`/issues/${wontfix.json.id}/resolve`, {
      resolution: 'Not worth it',
      status: 'WONT_FIX',
    });
    expect(w.json.status).toBe('WONT_FIX');
    expect(wontfix.json.projectId).toBeNull();
    expect((await api.get('/issues/iss_nope')).status).toBe(404);
  });
});

describe('ideas', () => {
  it("lists ideas by scope and hides others' private ideas", async () => {
    const all = (await api.get('/ideas')).json as Array<{
      status: string;
      author: { id: string };
      visibility: string;
      projectId: string | null;
    }>;
    expect(new Set(all.map((i) => i.status)).size).toBe(5);
    expect(all.every((i) => i.author.id === 'usr_dana' || i.visibility !== 'PRIVATE')).toBe(true);
    const mine = (await api.get('/ideas?scope=mine')).json as typeof all;
    expect(mine.every((i) => i.author.id === 'usr_dana')).toBe(true);
    const general = (await api.get('/ideas?scope=general')).json as typeof all;
    expect(general.every((i) => i.projectId === null)).toBe(true);
    expect(all.some((i) => typeof (i as { aiFeedback?: unknown }).aiFeedback === 'string')).toBe(
      true,
    );
    expect((await api.get('/ideas?scope=everything')).status).toBe(400);
  });

  it('creates, moves, reviews and promotes an idea into a task', async () => {
    const created = await api.post('/ideas', {
      title: 'Friday demo hour',
      description: 'Each team shows one thing they shipped.',
    });
    expect(created.json).toMatchObject({ status: 'NEW', visibility: 'PRIVATE', updateRevision: 1 });
    const id = created.json.id;
    const moved = await api.put(`/ideas/${id}`, { status: 'EXPLORING', expectedUpdateRevision: 1 });
    expect(moved.json.status).toBe('EXPLORING');
    expect(
      (await api.put(`/ideas/${id}`, { status: 'NEW', expectedUpdateRevision: 2 })).status,
    ).toBe(400);
    expect(
      (await api.put(`/ideas/${id}`, { status: 'PARKED', expectedUpdateRevision: 1 })).status,
    ).toBe(409);
    const fb = await api.post(`/ideas/${id}/feedback`);
    expect(fb.status).toBe(200);
    expect(fb.json.feedback).toMatchObject({
      critique: expect.any(String),
      recommendedRoute: expect.stringMatching(/task|proposal|park/),
      routeReason: expect.any(String),
    });
    expect(JSON.parse(fb.json.idea.aiFeedback)).toEqual(fb.json.feedback);
    const promoted = await api.post(`/ideas/${id}/promote`, {
      target: 'task',
      projectId: 'prj_ops',
    });
    expect(promoted.json).toMatchObject({ target: 'task', idea: { status: 'PROMOTED' } });
    const tasks = (await api.get('/tasks/mine?search=Friday%20demo%20hour')).json;
    expect(tasks).toHaveLength(1);
    expect(
      (await api.post(`/ideas/${id}/promote`, { target: 'task', projectId: 'prj_ops' })).status,
    ).toBe(409);
  });

  it("keeps a teammate's private idea out of sight", async () => {
    const marcus = await Api.demo(svc, { email: 'marcus@northwind.test' });
    const own = (await marcus.get('/ideas?scope=mine')).json.find(
      (i: { visibility: string }) => i.visibility === 'PRIVATE',
    );
    expect(own.title).toBe('Rename the mobile app');
    expect((await api.get(`/ideas/${own.id}`)).status).toBe(404);
    expect((await api.put(`/ideas/${own.id}`, { status: 'DROPPED' })).status).toBe(404);
    expect((await api.get('/ideas')).json.some((i: { id: string }) => i.id === own.id)).toBe(false);
  });
});

describe('comments', () => {
  it('lists newest first and notifies mentioned members and the assignee', async () => {
    const first = (await api.get('/comments?taskId=tsk_001')).json;
    expect(first.length).toBeGreaterThan(1);
    expect(first[0].createdAt >= first[1].createdAt).toBe(true);
    expect(first[0].author).toMatchObject({ id: expect.any(String), name: expect.any(String) });
    const marcus = await Api.demo(svc, { email: 'marcus@northwind.test' });
    const before = (await marcus.get('/notifications/companion')).json.unread;
    const posted = await api.post('/comments', {
      taskId: 'tsk_001',
      content: 'Thanks @marcus chen, & see the <b>notes</b>.\nLine two',
    });
    expect(posted.status).toBe(201);
    expect(posted.json.content).toBe(
      '<p>Thanks <span class="mention" data-user-id="usr_marcus">@marcus chen</span>, &amp; see the &lt;b&gt;notes&lt;/b&gt;.<br>Line two</p>',
    );
    const feed = (await marcus.get('/notifications/companion')).json;
    expect(feed.unread).toBe(before + 1);
    expect(feed.notifications[0]).toMatchObject({
      kind: 'mention',
      taskId: 'tsk_001',
      projectId: 'prj_website',
    });
    // An e-mail address is not a mention.
    await api.post('/comments', { taskId: 'tsk_001', content: 'mail dana@marcus chen' });
    expect((await marcus.get('/notifications/companion')).json.unread).toBe(before + 1);
  });

  it('filters the agent thread and takes issue comments', async () => {
    const agent = (await api.get('/comments?taskId=tsk_001&threadKind=AGENT')).json;
    expect(agent).toEqual([]);
    const issue = await api.post('/comments', { issueId: 'iss_001', content: 'Looking into it.' });
    expect(issue.json.issueId).toBe('iss_001');
    expect((await api.get('/comments?issueId=iss_001')).json[0].id).toBe(issue.json.id);
  });

  it.each([
    ['no target', '/comments', 400],
    ['an unknown task', '/comments?taskId=tsk_nope', 404],
  ])('refuses a listing with %s', async (_n, path, status) => {
    expect((await api.get(path)).status).toBe(status);
  });
});

function multipart(name: string, type: string, bytes: Buffer): { body: Buffer; type: string } {
  const boundary = '----brevora0123456789abcdef0123456789abcdef';
  const head = Buffer.from(
    `--${boundary}\r\nContent-Disposition: form-data; name="file"; filename="${name}"\r\nContent-Type: ${type}\r\n\r\n`,
  );
  return {
    body: Buffer.concat([head, bytes, Buffer.from(`\r\n--${boundary}--\r\n`)]),
    type: `multipart/form-data; boundary=${boundary}`,
  };
}

describe('attachments', () => {
  const upload = (path: string, name: string, type: string, bytes: Buffer) => {
    const mp = multipart(name, type, bytes);
    return fetch(`${svc.url}/api${path}`, {
      method: 'POST',
      headers: {
        authorization: `Bearer ${api.token}`,
        'content-type': mp.type,
        accept: 'application/json',
      },
      body: mp.body,
    });
  };

  it.each(['tasks/tsk_003', 'issues/iss_003'])(
    'uploads, lists, downloads and deletes on %s',
    async (owner) => {
      const bytes = Buffer.from([0, 1, 2, 255, 13, 10, 45, 45]);
      const res = await upload(
        `/${owner}/attachments`,
        '../../etc/notes.bin',
        'application/octet-stream',
        bytes,
      );
      expect(res.status).toBe(201);
      const att = (await res.json()) as {
        id: string;
        fileName: string;
        size: number;
        uploadedBy: { id: string };
      };
      expect(att).toMatchObject({ fileName: 'notes.bin', size: 8, uploadedBy: { id: 'usr_dana' } });
      const list = (await api.get(`/${owner}/attachments`)).json;
      expect(list.map((a: { id: string }) => a.id)).toContain(att.id);
      const dl = await fetch(`${svc.url}/api/${owner}/attachments/${att.id}/download`, {
        headers: { authorization: `Bearer ${api.token}` },
      });
      expect(dl.headers.get('content-type')).toBe('application/octet-stream');
      expect(Buffer.from(await dl.arrayBuffer()).equals(bytes)).toBe(true);
      expect((await api.del(`/${owner}/attachments/${att.id}`)).status).toBe(204);
      expect((await api.del(`/${owner}/attachments/${att.id}`)).status).toBe(404);
    },
  );

  it('serves the seeded image and PDF with their types', async () => {
    const list = (await api.get('/tasks/tsk_001/attachments')).json as Array<{
      id: string;
      mimeType: string;
    }>;
    expect(list.map((a) => a.mimeType).sort()).toEqual(['application/pdf', 'image/png']);
    for (const a of list) {
      const dl = await fetch(`${svc.url}/api/tasks/tsk_001/attachments/${a.id}/download`, {
        headers: { authorization: `Bearer ${api.token}` },
      });
      expect(dl.headers.get('content-type')).toBe(a.mimeType);
      const head = Buffer.from(await dl.arrayBuffer())
        .subarray(0, 4)
        .toString('latin1');
      expect(head).toBe(a.mimeType === 'image/png' ? '\x89PNG' : '%PDF');
    }
  });

  it('refuses a file above the limit with 413 and keeps nothing', async () => {
    const small = await start({ maxUploadBytes: 1024 });
    try {
      const a = await Api.demo(small);
      const mp = multipart('big.bin', 'application/octet-stream', Buffer.alloc(2048, 7));
      const res = await fetch(`${small.url}/api/tasks/tsk_003/attachments`, {
        method: 'POST',
        headers: { authorization: `Bearer ${a.token}`, 'content-type': mp.type },
        body: mp.body,
      });
      expect(res.status).toBe(413);
      expect(((await res.json()) as { error: string }).error).toMatch(/too large/);
      expect((await a.get('/tasks/tsk_003/attachments')).json).toEqual([]);
    } finally {
      await small.close();
    }
  });

  it('refuses a body that is not multipart, and one without the file field', async () => {
    expect((await api.post('/tasks/tsk_003/attachments', { file: 'x' })).status).toBe(415);
    const res = await fetch(`${svc.url}/api/tasks/tsk_003/attachments`, {
      method: 'POST',
      headers: {
        authorization: `Bearer ${api.token}`,
        'content-type': 'multipart/form-data; boundary=xx',
      },
      body: '--xx\r\nContent-Disposition: form-data; name="other"\r\n\r\nv\r\n--xx--\r\n',
    });
    expect(res.status).toBe(400);
  });
});

describe('companion notifications and feedback', () => {
  it('answers the feed with unread counts and marks read by id and all', async () => {
    const feed = (await api.get('/notifications/companion')).json;
    expect(feed).toMatchObject({ unreadCapped: false });
    expect(feed.unread).toBe(feed.notifications.filter((n: { read: boolean }) => !n.read).length);
    const kinds = new Set(
      feed.notifications.map((n: { kind: string | null; type: string }) => n.kind ?? n.type),
    );
    for (const k of ['mention', 'comment', 'TASK_ASSIGNED', 'TASK_OVERDUE'])
      expect(kinds).toContain(k);
    const unreadId = feed.notifications.find((n: { read: boolean }) => !n.read).id;
    expect(
      (await api.post('/notifications/companion/read', { ids: [unreadId, 'ntf_nope'] })).json,
    ).toEqual({ updated: 1 });
    expect((await api.post('/notifications/companion/read', {})).json).toEqual({ updated: 0 });
    expect((await api.post('/notifications/companion/read', { ids: 'x' })).status).toBe(400);
    const all = await api.post('/notifications/companion/read', { all: true });
    expect(all.json.updated).toBe(feed.unread - 1);
    expect((await api.get('/notifications/companion')).json.unread).toBe(0);
  });

  it('caps the unread count at 99 and says so', async () => {
    const jonas = await Api.demo(svc, { email: 'jonas@northwind.test' });
    const before = (await jonas.get('/notifications/companion')).json.unread as number;
    for (let i = before; i < 100; i++) {
      await api.post('/tasks', {
        projectId: 'prj_ops',
        title: `Chore ${i}`,
        assigneeId: 'usr_jonas',
      });
    }
    const feed = (await jonas.get('/notifications/companion')).json;
    expect(feed).toMatchObject({ unread: 99, unreadCapped: true });
    expect(feed.notifications).toHaveLength(50);
  });

  it('takes feedback and cuts the extra fields', async () => {
    const res = await api.post('/feedback/companion', {
      type: 'BUG',
      title: 'Crash',
      description: 'It crashed.',
      page: 'p'.repeat(600),
      app: 'desktop',
      appVersion: '0.3.5',
      platform: 'Mozilla/5.0 (X11; Linux x86_64)',
    });
    expect(res.status).toBe(201);
    expect(typeof res.json.id).toBe('string');
    const stored = (await fetch(`${svc.url}/__admin/feedback`)).json() as Promise<unknown[]>;
    expect((await stored)[0]).toMatchObject({
      id: res.json.id,
      type: 'BUG',
      title: 'Crash',
      page: 'p'.repeat(500),
      app: 'desktop',
      appVersion: '0.3.5',
      platform: 'Mozilla/5.0 (X11; Linux x86_64)',
    });
    expect(
      (await api.post('/feedback/companion', { type: 'BUG', title: '', description: 'x' })).status,
    ).toBe(400);
  });
});

describe('AI-backed endpoints', () => {
  it.each([
    [
      'Call the supplier tomorrow urgent',
      { title: 'Call the supplier', dueDate: addDays(today, 1), priority: 'CRITICAL' },
    ],
    [
      'Draft the agenda in 3 days #website',
      { title: 'Draft the agenda', dueDate: addDays(today, 3), suggestedProjectId: 'prj_website' },
    ],
    [
      'Book flights for the Mobile app 2.0 project low priority',
      { title: 'Book flights', suggestedProjectId: 'prj_mobile', priority: 'LOW' },
    ],
    ['Review 3 reports', { title: 'Review 3 reports' }],
  ])('parses %s', async (text, want) => {
    const { json } = await api.post('/tasks/parse-nl', { text });
    expect(json).toMatchObject(want);
    expect(json.dailyLimit).toBe(20);
  });

  it('drafts a reply from the task and its thread', async () => {
    const task = (await api.get('/tasks/delegated-to-agents')).json.find(
      (t: { status: string }) => t.status === 'BLOCKED',
    );
    const { json } = await api.post(`/tasks/${encodeURIComponent(task.id)}/draft-reply`);
    expect(json.draft).toContain(task.title);
    expect(json.draft).toMatch(/^Hi (Atlas|Quill)/);
    expect(json).toMatchObject({ dailyLimit: 20, remainingToday: 19 });
    expect((await api.post('/tasks/tsk_nope/draft-reply')).status).toBe(404);
  });

  it('writes a focus brief naming the blocked agent and overdue work', async () => {
    const { json } = await api.post('/tasks/focus-brief', { today });
    expect(json.usedAi).toBe(true);
    expect(json.brief).toMatch(/is waiting on you/);
    expect(json.brief).toMatch(/overdue/);
    const calm = await api.post('/tasks/focus-brief', { today, projectId: 'prj_campaign' });
    expect(typeof calm.json.brief).toBe('string');
    expect((await api.post('/tasks/focus-brief', {})).status).toBe(400);
  });

  it('answers 402 aiQuotaExceeded with a remedy once the allowance is spent', async () => {
    const s = await start({ aiDailyLimit: 2 });
    try {
      const a = await Api.demo(s);
      expect((await a.post('/tasks/parse-nl', { text: 'a' })).json.remainingToday).toBe(1);
      expect((await a.post('/tasks/parse-nl', { text: 'b' })).json.remainingToday).toBe(0);
      const spent = await a.post('/tasks/parse-nl', { text: 'c' });
      expect(spent.status).toBe(402);
      expect(spent.json).toMatchObject({
        code: 'aiQuotaExceeded',
        remainingToday: 0,
        dailyLimit: 2,
      });
      expect(spent.json.remedy).toBeTruthy();
      // Allowances are per feature.
      expect((await a.post('/tasks/tsk_001/draft-reply')).status).toBe(200);
    } finally {
      await s.close();
    }
  });
});

describe('authentication of API calls', () => {
  it.each([
    ['no token', {}, 401, 'UNAUTHENTICATED'],
    ['an unknown token', { authorization: 'Bearer nope' }, 401, 'INVALID_TOKEN'],
  ])('refuses %s', async (_n, headers, status, code) => {
    const res = await fetch(`${svc.url}/api/tasks/mine`, { headers });
    expect(res.status).toBe(status);
    expect(((await res.json()) as { code: string }).code).toBe(code);
    expect(res.headers.get('www-authenticate')).toContain('resource_metadata=');
  });

  it('answers 404 with an error for an unknown endpoint', async () => {
    const res = await api.get('/nothing-here');
    expect(res.status).toBe(404);
    expect(res.json.error).toMatch(/No such endpoint/);
  });
});
