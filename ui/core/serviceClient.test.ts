// @vitest-environment node
import { httpError } from './serviceError';
import {
  createServiceClient,
  PROJECTS_SHAPE_ERROR,
  fetchCurrentOrganization,
  type ServiceClient,
} from './serviceClient';
import { createFakeTransport, type Answer } from './testing/fakeTransport';

const BASE = 'https://svc.test/api';

function setup(getUserId: () => Promise<string | null> = async () => null) {
  const transport = createFakeTransport();
  const client = createServiceClient({
    baseUrl: BASE,
    getToken: () => 'tok',
    fetchImpl: transport.fetch,
    clientName: 'desktop',
    getUserId,
    logError: () => {},
  });
  return { client, transport };
}

type Call = (c: ServiceClient) => Promise<unknown>;
const bytes = new Uint8Array([1]);

describe('requests of each operation', () => {
  it.each<[string, Call, string, string, unknown]>([
    ['listMyTasks default', (c) => c.listMyTasks(), 'GET', '/tasks/mine?limit=50', undefined],
    [
      'listMyTasks all',
      (c) => c.listMyTasks({ limit: 5, search: 'a b&c', includeDoneSince: '2026-01-05' }),
      'GET',
      '/tasks/mine?limit=5&search=a%20b%26c&includeDoneSince=2026-01-05',
      undefined,
    ],
    [
      'delegated',
      (c) => c.listDelegatedToAgents(),
      'GET',
      '/tasks/delegated-to-agents?limit=25',
      undefined,
    ],
    [
      'project tasks',
      (c) => c.listProjectTasks('p 1'),
      'GET',
      '/tasks?projectId=p%201&page=1&limit=200',
      undefined,
    ],
    [
      'subtasks',
      (c) => c.listSubtasks('p', 't'),
      'GET',
      '/tasks?projectId=p&parentId=t',
      undefined,
    ],
    [
      'createTask with nulls',
      (c) =>
        c.createTask({
          projectId: 'p',
          title: 'T',
          dueDate: null,
          assigneeId: null,
          sourceUrl: 'u',
        }),
      'POST',
      '/tasks',
      { projectId: 'p', title: 'T', dueDate: null, assigneeId: null, sourceUrl: 'u' },
    ],
    [
      'updateTask',
      (c) => c.updateTask('t1', { title: 'N', dueDate: null }),
      'PUT',
      '/tasks/t1',
      { title: 'N', dueDate: null },
    ],
    [
      'completeTask',
      (c) => c.completeTask('t1'),
      'PUT',
      '/tasks/t1',
      { status: 'DONE', progress: 100 },
    ],
    ['reopenTask', (c) => c.reopenTask('t1'), 'PUT', '/tasks/t1', { status: 'IN_PROGRESS' }],
    ['reassignTask', (c) => c.reassignTask('t1', 'u2'), 'PUT', '/tasks/t1', { assigneeId: 'u2' }],
    ['deleteTask', (c) => c.deleteTask('t1'), 'DELETE', '/tasks/t1', undefined],
    [
      'draftReply encodes the id',
      (c) => c.draftReply('a/b'),
      'POST',
      '/tasks/a%2Fb/draft-reply',
      undefined,
    ],
    [
      'focusBrief',
      (c) => c.focusBrief('2026-03-25', 'p'),
      'POST',
      '/tasks/focus-brief',
      { today: '2026-03-25', projectId: 'p' },
    ],
    [
      'focusBrief no project',
      (c) => c.focusBrief('2026-03-25'),
      'POST',
      '/tasks/focus-brief',
      { today: '2026-03-25' },
    ],
    ['parseTask', (c) => c.parseTask('call bob'), 'POST', '/tasks/parse-nl', { text: 'call bob' }],
    [
      'task attachments',
      (c) => c.listTaskAttachments('t1'),
      'GET',
      '/tasks/t1/attachments',
      undefined,
    ],
    [
      'delete task attachment',
      (c) => c.deleteTaskAttachment('t1', 'a1'),
      'DELETE',
      '/tasks/t1/attachments/a1',
      undefined,
    ],
    [
      'issue attachments',
      (c) => c.listIssueAttachments('i1'),
      'GET',
      '/issues/i1/attachments',
      undefined,
    ],
    [
      'download issue attachment',
      (c) => c.downloadIssueAttachment('i1', 'a1'),
      'GET',
      '/issues/i1/attachments/a1/download',
      undefined,
    ],
    [
      'comments of a task',
      (c) => c.listComments({ taskId: 't1', threadKind: 'AGENT' }),
      'GET',
      '/comments?taskId=t1&threadKind=AGENT',
      undefined,
    ],
    [
      'createComment skips empties',
      (c) => c.createComment({ content: 'Hi', taskId: 't1', issueId: '', parentId: 'c0' }),
      'POST',
      '/comments',
      { content: 'Hi', taskId: 't1', parentId: 'c0' },
    ],
    ['projects', (c) => c.listProjects(), 'GET', '/projects', undefined],
    ['members', (c) => c.getProjectMembers('p1'), 'GET', '/projects/p1', undefined],
    ['issues', (c) => c.listIssues(), 'GET', '/issues?limit=500', undefined],
    [
      'issues with filters',
      (c) => c.listIssues({ status: 'OPEN', projectId: '' }, 20),
      'GET',
      '/issues?status=OPEN&limit=20',
      undefined,
    ],
    ['getIssue', (c) => c.getIssue('i1'), 'GET', '/issues/i1', undefined],
    [
      'logIssue',
      (c) =>
        c.logIssue({
          title: 'T',
          type: 'BUDGET',
          severity: 'HIGH',
          projectId: null,
          description: 'd',
        }),
      'POST',
      '/issues',
      { title: 'T', type: 'BUDGET', severity: 'HIGH', description: 'd' },
    ],
    [
      'updateIssue',
      (c) => c.updateIssue('i1', { status: 'BLOCKED' }, 4),
      'PUT',
      '/issues/i1',
      { status: 'BLOCKED', expectedUpdateRevision: 4 },
    ],
    [
      'resolveIssue',
      (c) => c.resolveIssue('i1', 'Fixed'),
      'POST',
      '/issues/i1/resolve',
      { resolution: 'Fixed', status: 'RESOLVED' },
    ],
    [
      'wont fix',
      (c) => c.resolveIssue('i1', 'No', 'WONT_FIX'),
      'POST',
      '/issues/i1/resolve',
      { resolution: 'No', status: 'WONT_FIX' },
    ],
    ['ideas', (c) => c.listIdeas(), 'GET', '/ideas', undefined],
    ['ideas mine', (c) => c.listIdeas({ scope: 'mine' }), 'GET', '/ideas?scope=mine', undefined],
    ['getIdea', (c) => c.getIdea('d1'), 'GET', '/ideas/d1', undefined],
    [
      'createIdea',
      (c) => c.createIdea({ title: 'I', description: '', sourceUrl: 's' }),
      'POST',
      '/ideas',
      { title: 'I', sourceUrl: 's' },
    ],
    [
      'updateIdea',
      (c) => c.updateIdea('d1', { status: 'PARKED', expectedUpdateRevision: 2 }),
      'PUT',
      '/ideas/d1',
      { status: 'PARKED', expectedUpdateRevision: 2 },
    ],
    ['ideaFeedback', (c) => c.ideaFeedback('d1'), 'POST', '/ideas/d1/feedback', undefined],
    [
      'promoteIdea',
      (c) => c.promoteIdea('d1', 'task', 'p1'),
      'POST',
      '/ideas/d1/promote',
      { target: 'task', projectId: 'p1' },
    ],
    [
      'notifications',
      (c) => c.listCompanionNotifications(),
      'GET',
      '/notifications/companion',
      undefined,
    ],
    [
      'mark all read',
      (c) => c.markCompanionNotificationsRead({ all: true }),
      'POST',
      '/notifications/companion/read',
      { all: true },
    ],
    [
      'mark some read',
      (c) => c.markCompanionNotificationsRead({ ids: ['n1'] }),
      'POST',
      '/notifications/companion/read',
      { ids: ['n1'] },
    ],
    [
      'mark none read',
      (c) => c.markCompanionNotificationsRead({ ids: [] }),
      'POST',
      '/notifications/companion/read',
      {},
    ],
    [
      'submitFeedback cuts',
      (c) =>
        c.submitFeedback({
          type: 'bug',
          title: '  Broken ',
          description: ' It fails ',
          page: 'p'.repeat(600),
          app: 'desktop',
          appVersion: 'v'.repeat(50),
          platform: 'u'.repeat(130),
        }),
      'POST',
      '/feedback/companion',
      {
        type: 'bug',
        title: 'Broken',
        description: 'It fails',
        page: 'p'.repeat(500),
        app: 'desktop',
        appVersion: 'v'.repeat(40),
        platform: 'u'.repeat(120),
      },
    ],
  ])('%s', async (_, call, method, path, body) => {
    const { client, transport } = setup();
    transport.fallback = { status: 200, body: [] };
    await call(client);
    expect(transport.requests).toHaveLength(1);
    const req = transport.requests[0]!;
    expect([req.method, req.url]).toEqual([method, BASE + path]);
    expect(transport.bodyOf()).toEqual(body);
    expect(req.headers['X-Brevora-Client']).toBe('desktop');
  });

  it('uploads a multipart body with the field "file"', async () => {
    const { client, transport } = setup();
    transport.answer({ status: 201, body: { id: 'a9', fileName: 'x.pdf', size: 1 } });
    const attachment = await client.uploadTaskAttachment('t1', {
      fileName: 'x.pdf',
      mimeType: 'application/pdf',
      bytes,
    });
    expect(attachment).toMatchObject({ id: 'a9', fileName: 'x.pdf', size: 1 });
    const req = transport.requests[0]!;
    expect(req.url).toBe(`${BASE}/tasks/t1/attachments`);
    expect(req.headers['Content-Type']).toMatch(/^multipart\/form-data; boundary=----brevora/);
    expect(new TextDecoder().decode(req.body as Uint8Array)).toContain(
      'name="file"; filename="x.pdf"',
    );
  });
});

describe('ids in paths', () => {
  // Ids that would reach another resource, or lose their tail as a query or fragment.
  const id = 'a/b?c#d e';
  const enc = 'a%2Fb%3Fc%23d%20e';
  it.each<[string, Call, string]>([
    ['updateTask', (c) => c.updateTask(id, { title: 'x' }), `/tasks/${enc}`],
    ['completeTask', (c) => c.completeTask(id), `/tasks/${enc}`],
    ['deleteTask', (c) => c.deleteTask(id), `/tasks/${enc}`],
    ['draftReply', (c) => c.draftReply(id), `/tasks/${enc}/draft-reply`],
    ['project members', (c) => c.getProjectMembers(id), `/projects/${enc}`],
    ['getIssue', (c) => c.getIssue(id), `/issues/${enc}`],
    ['resolveIssue', (c) => c.resolveIssue(id, 'done'), `/issues/${enc}/resolve`],
    ['getIdea', (c) => c.getIdea(id), `/ideas/${enc}`],
    ['promoteIdea', (c) => c.promoteIdea(id, 'TASK', null), `/ideas/${enc}/promote`],
    [
      'task attachment download',
      (c) => c.downloadTaskAttachment(id, '..'),
      `/tasks/${enc}/attachments/%2E%2E/download`,
    ],
    [
      'issue attachment delete',
      (c) => c.deleteIssueAttachment('i 1', id),
      `/issues/i%201/attachments/${enc}`,
    ],
  ])('%s encodes every id', async (_, call, path) => {
    const { client, transport } = setup();
    transport.fallback = { status: 200, body: { id: 'x' } };
    await call(client).catch(() => {});
    expect(transport.requests[0]!.url).toBe(BASE + path);
  });
});

describe('answers and special rules', () => {
  const answered = (answer: Answer, userId: string | null = null) => {
    const s = setup(async () => userId);
    s.transport.answer(answer);
    return s;
  };

  it.each([
    [{ data: [{ id: 1 }] }, 0],
    [[{ id: 1 }, { id: 2 }], 2],
  ])('listMyTasks reads %j as %d tasks', async (body, count) => {
    const { client } = answered({ status: 200, body });
    await expect(client.listMyTasks()).resolves.toMatchObject({ total: count });
  });

  describe('a polled list answered again', () => {
    const t = (id: string, title = id) => ({ id, title, status: 'TODO' });
    it.each([
      ['with the same text', [t('a'), t('b')], true],
      ['with a changed task', [t('a'), t('b', 'renamed')], false],
    ] as const)('%s', async (_, second, same) => {
      for (const list of [
        (c: ServiceClient) => c.listMyTasks({ limit: 200 }),
        (c: ServiceClient) => c.listDelegatedToAgents(),
      ]) {
        const { client, transport } = setup();
        transport.answer({ status: 200, body: [t('a'), t('b')] }, { status: 200, body: second });
        const first = await list(client);
        const again = await list(client);
        expect(again.tasks === first.tasks).toBe(same);
        expect(again.tasks.map((task) => task.title)).toEqual(second.map((task) => task.title));
      }
      const { client, transport } = setup();
      const inbox = (items: readonly { id: string; title: string }[]) => ({
        status: 200,
        body: { notifications: items.map((item) => ({ ...item, read: false })), unread: 2 },
      });
      transport.answer(inbox([t('a'), t('b')]), inbox(second));
      const first = await client.listCompanionNotifications();
      const again = await client.listCompanionNotifications();
      expect(again === first).toBe(same);
      expect(again.notifications.map((n) => n.title)).toEqual(second.map((task) => task.title));
    });

    it('is read anew for another query, or after a different answer came between', async () => {
      const { client, transport } = setup();
      const body = [t('a')];
      transport.answer(
        { status: 200, body },
        { status: 200, body },
        { status: 200, body: [t('b')] },
        { status: 200, body },
      );
      const first = await client.listMyTasks({ limit: 200 });
      expect((await client.listMyTasks({ limit: 400 })).tasks).not.toBe(first.tasks);
      await client.listMyTasks({ limit: 200 });
      expect((await client.listMyTasks({ limit: 200 })).tasks).not.toBe(first.tasks);
    });
  });

  it('reads a project page total and stops paging on it', async () => {
    const { client, transport } = setup();
    const page = (n: number) => ({
      status: 200,
      body: { data: Array.from({ length: 200 }, (_, i) => ({ id: `${n}-${i}` })), total: 450 },
    });
    transport.answer(page(1));
    await expect(client.listProjectTasks('p')).resolves.toMatchObject({ total: 450 });
    transport.answer(page(1), page(2), { status: 200, body: { data: [], total: 450 } });
    await expect(client.findProjectTask('p', 'missing')).resolves.toBeNull();
    expect(transport.requests).toHaveLength(4);
    expect(transport.requests[3]!.url).toContain('page=3');
  });

  const fullPage = Array.from({ length: 200 }, (_, i) => ({ id: `t${i}` }));
  it.each([
    ['a short page', [{ status: 200, body: { data: [{ id: 'x' }], total: 5000 } }], 1],
    ['a full page that is the whole list', [{ status: 200, body: fullPage }], 1],
    ['ten full pages', [], 10],
  ])('findProjectTask stops after %s', async (_, answers, requests) => {
    const { client, transport } = setup();
    transport.fallback = { status: 200, body: { data: fullPage, total: 5000 } };
    transport.answer(...(answers as Answer[]));
    await expect(client.findProjectTask('p', 'nope')).resolves.toBeNull();
    expect(transport.requests).toHaveLength(requests);
  });

  it('findProjectTask returns the match', async () => {
    const { client } = answered({ status: 200, body: [{ id: 'a' }, { id: 7, title: 'Found' }] });
    await expect(client.findProjectTask('p', '7')).resolves.toMatchObject({ title: 'Found' });
  });

  it('listSubtasks keeps only children of the parent', async () => {
    const { client } = answered({
      status: 200,
      body: [
        { id: 'a', parentId: 't' },
        { id: 'b', parent: { id: 't' } },
        { id: 'c', parentId: 'other' },
        { id: 'd' },
        { id: 'e', parentId: 'other', parent: { id: 't' } },
      ],
    });
    expect((await client.listSubtasks('p', 't')).map((t) => t.id)).toEqual(['a', 'b']);
  });

  it.each([
    ['a known user', async () => 'u1', { assigneeId: 'u1' }],
    ['an unknown user', async () => null, {}],
    ['a failing lookup', async () => Promise.reject(new Error('x')), {}],
  ])('createTask without an assignee for %s', async (_, getUserId, want) => {
    const { client, transport } = setup(getUserId as () => Promise<string | null>);
    await client.createTask({ projectId: 'p', title: 'T', priority: 'HIGH', sourceUrl: 's' });
    expect(transport.bodyOf()).toEqual({
      projectId: 'p',
      title: 'T',
      priority: 'HIGH',
      ...want,
      sourceUrl: 's',
    });
    expect(Object.keys(transport.bodyOf() as object)).toEqual([
      'projectId',
      'title',
      'priority',
      ...Object.keys(want),
      'sourceUrl',
    ]);
  });

  it('marks projects as mine with a user id, and leaves it absent without', async () => {
    const body = [
      { id: 'a', ownerId: 'u1' },
      { id: 'b', members: [{ user: { id: 'u2' } }] },
    ];
    const withUser = answered({ status: 200, body }, 'u1');
    expect((await withUser.client.listProjects()).projects.map((p) => p.isMine)).toEqual([
      true,
      false,
    ]);
    const noUser = answered({ status: 200, body: { data: body } });
    const listed = await noUser.client.listProjects();
    expect(listed.total).toBe(2);
    expect(listed.projects[0]).not.toHaveProperty('isMine');
  });

  it.each([[{ projects: [] }], ['text'], [null]])('listProjects refuses %j', async (body) => {
    const { client } = answered({ status: 200, body });
    await expect(client.listProjects()).rejects.toThrow(PROJECTS_SHAPE_ERROR);
  });

  it('reads members, skipping empty and repeated ids', async () => {
    const { client } = answered({
      status: 200,
      body: {
        members: [
          { user: { id: 'u1', name: 'Ann' } },
          { id: 'u2', name: 'Bob', isAgentPersona: true },
          { user: { id: 'u1', name: 'Again' } },
          { user: {} },
        ],
      },
    });
    expect(await client.getProjectMembers('p')).toEqual([
      { id: 'u1', name: 'Ann', email: '', isAgentPersona: false },
      { id: 'u2', name: 'Bob', email: '', isAgentPersona: true },
    ]);
  });

  it('sorts issues by report time, undated last, and reads the total', async () => {
    const { client } = answered({
      status: 200,
      body: {
        issues: [
          { id: 'none' },
          { id: 'old', reportedAt: '2026-01-01T00:00:00Z' },
          { id: 'new', reportedAt: '2026-03-01T00:00:00Z' },
        ],
        total: 90,
      },
    });
    const { issues, total } = await client.listIssues();
    expect(issues.map((i) => i.id)).toEqual(['new', 'old', 'none']);
    expect(total).toBe(90);
  });

  it.each([
    [
      { title: 'Call', priority: 'URGENT', dueDate: '2026-04-01T09:00:00Z' },
      { title: 'Call', dueDate: '2026-04-01' },
    ],
    [
      { priority: 'HIGH', description: '', suggestedProjectId: 'p' },
      { title: 'input text', priority: 'HIGH', suggestedProjectId: 'p' },
    ],
  ])('parseTask reads %j', async (body, want) => {
    const { client } = answered({ status: 200, body });
    expect(await client.parseTask('input text')).toEqual(want);
  });

  it('reads AI answers with their allowance', async () => {
    const { client, transport } = setup();
    transport.answer(
      { status: 200, body: { draft: 'Hi', remainingToday: 3, dailyLimit: '40' } },
      { status: 200, body: { brief: 'Do X', usedAi: 'yes' } },
    );
    expect(await client.draftReply('t')).toEqual({
      draft: 'Hi',
      remainingToday: 3,
      dailyLimit: null,
    });
    expect(await client.focusBrief('2026-03-25')).toEqual({
      brief: 'Do X',
      usedAi: false,
      remainingToday: null,
      dailyLimit: null,
    });
  });

  it.each([
    [
      'appends a new remedy',
      { error: 'Limit reached', remedy: 'Try tomorrow' },
      'Limit reached. Try tomorrow',
    ],
    [
      'keeps a contained remedy',
      { error: 'Limit reached. Try tomorrow', remedy: 'Try tomorrow' },
      'Limit reached. Try tomorrow',
    ],
    ['ignores a remedy that is not text', { error: 'Limit reached', remedy: 5 }, 'Limit reached'],
    [
      'adds no second full stop',
      { error: 'Limit reached.', remedy: 'Try tomorrow' },
      'Limit reached. Try tomorrow',
    ],
    [
      'keeps a question mark',
      { error: 'Out of credits?', remedy: 'Ask your admin.' },
      'Out of credits? Ask your admin.',
    ],
  ])('the remedy rule %s', async (_, body, message) => {
    for (const call of [
      (c: ServiceClient) => c.draftReply('t'),
      (c: ServiceClient) => c.focusBrief('d'),
    ]) {
      const { client } = answered({ status: 402, body: { code: 'aiQuotaExceeded', ...body } });
      await expect(call(client)).rejects.toEqual({
        ...httpError(402, JSON.stringify({ code: 'aiQuotaExceeded', ...body })),
        message,
      });
    }
  });

  it('reads idea feedback and promotion', async () => {
    const { client, transport } = setup();
    transport.answer(
      { status: 200, body: { feedback: { critique: 'ok' } } },
      { status: 200, body: { target: 'task', idea: { id: 1, status: 'PROMOTED' } } },
    );
    expect(await client.ideaFeedback('d')).toMatchObject({
      feedback: { critique: 'ok' },
      idea: { id: '', status: 'NEW' },
    });
    expect(await client.promoteIdea('d', 'task', null)).toMatchObject({
      target: 'task',
      idea: { id: '1', status: 'PROMOTED' },
    });
  });

  it.each([
    [{ notifications: [{ read: true }, {}, { read: 'yes' }] }, 2, false],
    [{ notifications: [{}], unread: 120, unreadCapped: true }, 120, true],
    [{ notifications: 'x', unreadCapped: 'true' }, 0, false],
  ])('companion notifications %j', async (body, unread, capped) => {
    const { client } = answered({ status: 200, body });
    await expect(client.listCompanionNotifications()).resolves.toMatchObject({
      unread,
      unreadCapped: capped,
    });
  });

  it.each([
    [{ updated: 3 }, 3],
    [{}, 0],
  ])('mark read answers %j', async (body, updated) => {
    const { client } = answered({ status: 200, body });
    await expect(client.markCompanionNotificationsRead({ all: true })).resolves.toEqual({
      updated,
    });
  });

  it.each([
    [{ id: 12 }, '12'],
    [{}, ''],
  ])('feedback id from %j', async (body, id) => {
    const { client } = answered({ status: 201, body });
    await expect(
      client.submitFeedback({ type: 'idea', title: 't', description: 'd' }),
    ).resolves.toEqual({ id });
  });
});

describe('current organization', () => {
  it('goes straight through the transport with only the Authorization header', async () => {
    const transport = createFakeTransport();
    transport.answer({ status: 200, body: { id: 'o1' } });
    const response = await fetchCurrentOrganization(`${BASE}/`, 'tok', transport.fetch);
    expect(await response.json()).toEqual({ id: 'o1' });
    expect(transport.requests[0]).toMatchObject({
      url: `${BASE}/organizations/current`,
      method: 'GET',
      headers: { Authorization: 'Bearer tok' },
    });
    expect(Object.keys(transport.requests[0]!.headers)).toEqual(['Authorization']);
  });
});
