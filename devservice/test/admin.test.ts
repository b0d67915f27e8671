import { mkdtempSync, rmSync, writeFileSync, mkdirSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { request } from 'node:http';
import { join } from 'node:path';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import type { DevService } from '../src/server.js';
import { admin, Api, json, start } from './helpers.js';

let svc: DevService;
let api: Api;
beforeAll(async () => {
  svc = await start();
  api = await Api.demo(svc);
});
afterAll(() => svc.close());

describe('fault injection', () => {
  it('answers the next N matching requests with the given status and body', async () => {
    await admin(svc, '/faults', {
      method: 'GET',
      path: '/api/tasks/mine',
      count: 2,
      status: 503,
      body: { error: 'Down for maintenance' },
    });
    for (let i = 0; i < 2; i++) {
      const res = await api.get('/tasks/mine');
      expect(res).toMatchObject({ status: 503, json: { error: 'Down for maintenance' } });
    }
    expect((await api.get('/tasks/mine')).status).toBe(200);
  });

  it('matches path prefixes and methods, and sends text bodies as they are', async () => {
    await admin(svc, '/faults', {
      method: 'PUT',
      path: '/api/tasks/*',
      status: 500,
      body: '<html>oops</html>',
    });
    expect((await api.get('/tasks/mine')).status).toBe(200);
    const res = await api.put('/tasks/tsk_002', { title: 'x' });
    expect(res).toMatchObject({ status: 500, json: '<html>oops</html>' });
  });

  it('delays, then answers normally', async () => {
    await admin(svc, '/faults', { path: '/api/projects', delayMs: 300 });
    const t0 = Date.now();
    const res = await api.get('/projects');
    expect(res.status).toBe(200);
    expect(Date.now() - t0).toBeGreaterThanOrEqual(250);
  });

  it('drops the connection', async () => {
    await admin(svc, '/faults', { path: '/api/issues', drop: true });
    await expect(api.get('/issues')).rejects.toThrow();
    expect((await api.get('/issues')).status).toBe(200);
  });

  it('lists and clears rules, and refuses a rule that does nothing', async () => {
    await admin(svc, '/faults', { path: '/x', status: 500, count: 3 });
    const list = await json(await fetch(`${svc.url}/__admin/faults`));
    expect(list).toHaveLength(1);
    await fetch(`${svc.url}/__admin/faults`, {
      method: 'DELETE',
      headers: { 'content-type': 'application/json' },
    });
    expect(await json(await fetch(`${svc.url}/__admin/faults`))).toEqual([]);
    expect((await admin(svc, '/faults', { path: '/x' })).error).toMatch(/status, delayMs or drop/);
  });
});

describe('inbox items', () => {
  it('adds unread items to the user inbox in one go and rejects an empty list', async () => {
    const before = (await api.get('/notifications/companion')).json;
    const made = await admin(svc, '/notifications', {
      notifications: [
        {
          title: 'Ann mentioned you',
          body: 'look here',
          kind: 'mention',
          taskId: 'tsk_x',
          projectId: 'prj_website',
        },
        { title: 'An issue for you', issueId: 'iss_001' },
      ],
    });
    try {
      expect(made.ids).toHaveLength(2);
      const after = (await api.get('/notifications/companion')).json;
      expect(after.unread).toBe(before.unread + 2);
      const added = after.notifications.filter((n: { id: string }) => made.ids.includes(n.id));
      expect(added).toEqual(
        expect.arrayContaining([
          expect.objectContaining({
            title: 'Ann mentioned you',
            read: false,
            kind: 'mention',
            taskId: 'tsk_x',
          }),
          expect.objectContaining({ title: 'An issue for you', issueId: 'iss_001', taskId: null }),
        ]),
      );
      expect((await admin(svc, '/notifications', { notifications: [] })).error).toMatch(
        /non-empty/,
      );
    } finally {
      await admin(svc, '/reset');
    }
  });
});

describe('completions at a chosen time', () => {
  it('closes the tasks at that time, or none of them when an id is unknown', async () => {
    try {
      const done = await admin(svc, '/completions', {
        taskIds: ['tsk_002', 'tsk_003'],
        at: '2031-03-07T10:00:00+01:00',
      });
      expect(done).toEqual({
        taskIds: ['tsk_002', 'tsk_003'],
        completedAt: '2031-03-07T09:00:00.000Z',
      });
      const mine = (await api.get('/tasks/mine?includeDoneSince=2031-03-03&limit=1000')).json as {
        id: string;
        status: string;
        completedAt: string | null;
      }[];
      expect(mine.filter((t) => t.completedAt === done.completedAt).map((t) => t.id)).toEqual(
        expect.arrayContaining(['tsk_002', 'tsk_003']),
      );

      const refused = await admin(svc, '/completions', {
        taskIds: ['tsk_004', 'tsk_nope'],
        at: '2031-03-07T10:00:00Z',
      });
      expect(refused.error).toMatch(/tsk_nope/);
      const task = (await api.get('/tasks/mine?limit=1000')).json as {
        id: string;
        status: string;
      }[];
      expect(task.find((t) => t.id === 'tsk_004')?.status).not.toBe('DONE');
      expect(
        (await admin(svc, '/completions', { taskIds: ['tsk_004'], at: 'soon' })).error,
      ).toMatch(/ISO 8601/);
    } finally {
      await admin(svc, '/reset');
    }
  });
});

/** A raw request, so the Host header can be anything a browser might send. */
function raw(
  path: string,
  headers: Record<string, string>,
  body = '',
  method = 'POST',
): Promise<{ status: number; type: string; text: string }> {
  return new Promise((resolve, reject) => {
    const req = request({ host: '127.0.0.1', port: svc.port, path, method, headers }, (res) => {
      let text = '';
      res.setEncoding('utf8');
      res.on('data', (c: string) => (text += c));
      res.on('end', () =>
        resolve({ status: res.statusCode ?? 0, type: res.headers['content-type'] ?? '', text }),
      );
    });
    req.on('error', reject);
    req.end(body);
  });
}

describe('admin API guard', () => {
  const host = () => `localhost:${svc.port}`;
  it.each([
    ['a cross-site text/plain form', () => ({ host: host(), 'content-type': 'text/plain' }), 415],
    [
      'a urlencoded form',
      () => ({ host: host(), 'content-type': 'application/x-www-form-urlencoded' }),
      415,
    ],
    ['no content type', () => ({ host: host() }), 415],
    [
      'a rebound host name',
      () => ({ host: `evil.example:${svc.port}`, 'content-type': 'application/json' }),
      403,
    ],
    [
      'the right name on another port',
      () => ({ host: 'localhost:1', 'content-type': 'application/json' }),
      403,
    ],
  ])('refuses %s without minting a token', async (_name, headers, status) => {
    const res = await raw('/__admin/tokens', headers(), '{}');
    expect(res.status).toBe(status);
    expect(res.type).toMatch(/^application\/json/);
    expect(JSON.parse(res.text)).toEqual({ error: expect.any(String) });
  });

  it.each([
    ['localhost', () => `localhost:${svc.port}`],
    ['127.0.0.1', () => `127.0.0.1:${svc.port}`],
  ])('accepts JSON with the Host %s', async (_name, hostValue) => {
    const res = await raw(
      '/__admin/tokens',
      { host: hostValue(), 'content-type': 'application/json; charset=utf-8' },
      '{}',
    );
    expect(res.status).toBe(201);
    expect(JSON.parse(res.text)).toMatchObject({ access_token: expect.any(String) });
  });

  it('answers a broken body as JSON without internals', async () => {
    const res = await raw(
      '/__admin/faults',
      { host: host(), 'content-type': 'application/json' },
      '{"path":',
    );
    expect(res.status).toBe(400);
    expect(JSON.parse(res.text)).toEqual({ error: 'The request body is not valid JSON.' });
  });
});

describe('session and workspace states', () => {
  it.each([
    ['an expired token', '/tokens/expire', {}, 401, 'OAUTH_TOKEN_EXPIRED'],
    ['a suspended workspace', '/org', { state: 'SUSPENDED' }, 403, 'ORG_SUSPENDED'],
    ['a deactivated membership', '/membership', { active: false }, 403, 'MEMBERSHIP_DEACTIVATED'],
    ['a deleted workspace', '/org', { state: 'DELETED' }, 410, 'ORG_DELETED'],
  ])('answers %s', async (_n, path, body, status, code) => {
    const a = await Api.demo(svc);
    // Expire only this test's token, so the shared one stays valid.
    await admin(svc, path, path === '/tokens/expire' ? { token: a.token } : body);
    try {
      const res = await a.get('/tasks/mine');
      expect(res.status).toBe(status);
      expect(res.json.code).toBe(code);
      expect(typeof res.json.error).toBe('string');
    } finally {
      await admin(svc, '/reset');
    }
  });

  it('still tells a suspended workspace who it is', async () => {
    const a = await Api.demo(svc);
    await admin(svc, '/org', { state: 'SUSPENDED' });
    try {
      expect((await a.get('/organizations/current')).status).toBe(200);
    } finally {
      await admin(svc, '/reset');
    }
  });

  it('switches the AI features off for the workspace, until a reset', async () => {
    await admin(svc, '/ai', { disabled: true });
    const res = await api.post('/tasks/parse-nl', { text: 'x' });
    expect(res.status).toBe(403);
    expect(res.json).toMatchObject({ code: 'AI_DISABLED_FOR_TENANT', remedy: expect.any(String) });
    await admin(svc, '/reset');
    expect((await api.post('/tasks/parse-nl', { text: 'x' })).status).toBe(200);
  });

  it('adds a person to a project until a reset', async () => {
    const person = { name: 'Zoë Laurent', email: 'zoe@northwind.test', projectId: 'prj_ops' };
    const added = await admin(svc, '/members', person);
    expect(added).toMatchObject(person);
    const names = async () =>
      ((await api.get('/projects/prj_ops')).json.members as { user: { name: string } }[]).map(
        (m) => m.user.name,
      );
    expect(await names()).toContain('Zoë Laurent');
    expect((await admin(svc, '/members', { ...person, projectId: 'prj_nope' })).error).toMatch(
      /No project/,
    );
    await admin(svc, '/reset');
    expect(await names()).not.toContain('Zoë Laurent');
  });

  it('adds many tasks to a project in one call until a reset', async () => {
    const total = async () =>
      (await api.get('/tasks?projectId=prj_ops&limit=1')).json.total as number;
    const before = await total();
    const added = await admin(svc, '/tasks', {
      projectId: 'prj_ops',
      count: 250,
      titlePrefix: 'Backlog item',
      assigneeId: 'usr_dana',
    });
    expect(added.ids).toHaveLength(250);
    expect(await total()).toBe(before + 250);
    const mine = (await api.get('/tasks/mine?limit=1000')).json as { title: string }[];
    expect(mine.map((t) => t.title)).toContain('Backlog item 250');
    for (const [body, error] of [
      [{ projectId: 'prj_nope', count: 1 }, /No project/],
      [{ projectId: 'prj_ops', count: 0 }, /./],
      [{ projectId: 'prj_ops' }, /count/],
    ] as const) {
      expect((await admin(svc, '/tasks', body)).error).toMatch(error);
    }
    await admin(svc, '/reset');
    expect(await total()).toBe(before);
  });

  it('lets a page outside the shell call the API across origins', async () => {
    const res = await fetch(`${svc.url}/api/tasks/mine`, {
      method: 'OPTIONS',
      headers: {
        origin: 'http://localhost:5173',
        'access-control-request-method': 'GET',
        'access-control-request-headers': 'authorization,x-brevora-client',
      },
    });
    expect(res.status).toBe(204);
    expect(res.headers.get('access-control-allow-origin')).toBe('*');
  });

  it('keeps the admin API off unless enabled', async () => {
    const plain = await start({ admin: false });
    try {
      const res = await fetch(`${plain.url}/__admin/reset`, { method: 'POST' });
      expect(res.status).toBe(404);
    } finally {
      await plain.close();
    }
  });
});

describe('persistence and reset', () => {
  it('keeps data across a restart and restores the seed on reset', async () => {
    const dir = mkdtempSync(join(tmpdir(), 'devservice-db-'));
    const dbPath = join(dir, 'db.sqlite');
    try {
      let s = await start({ dbPath });
      let a = await Api.demo(s);
      const seeded = (await a.get('/tasks/mine?limit=1000')).json.length;
      const created = await a.post('/tasks', {
        projectId: 'prj_ops',
        title: 'Survives a restart',
        assigneeId: 'usr_dana',
      });
      const mp = Buffer.from(
        '--b\r\nContent-Disposition: form-data; name="file"; filename="a.txt"\r\nContent-Type: text/plain\r\n\r\nhello\r\n--b--\r\n',
      );
      await fetch(`${s.url}/api/tasks/${created.json.id}/attachments`, {
        method: 'POST',
        headers: {
          authorization: `Bearer ${a.token}`,
          'content-type': 'multipart/form-data; boundary=b',
        },
        body: mp,
      });
      await s.close();
      // Let the client's pooled keep-alive sockets see the close.
      await new Promise((r) => setTimeout(r, 100));

      // Same port: tokens are bound to the resource URL, which names it.
      s = await start({ dbPath, port: s.port });
      // The token issued before the restart still works.
      a = new Api(s.url, a.token);
      const after = (await a.get('/tasks/mine?limit=1000')).json as Array<{
        id: string;
        title: string;
      }>;
      expect(after).toHaveLength(seeded + 1);
      const att = (await a.get(`/tasks/${created.json.id}/attachments`)).json;
      const dl = await fetch(
        `${s.url}/api/tasks/${created.json.id}/attachments/${att[0].id}/download`,
        { headers: { authorization: `Bearer ${a.token}` } },
      );
      expect(await dl.text()).toBe('hello');

      await admin(s, '/reset');
      const reset = (await a.get('/tasks/mine?limit=1000')).json as Array<{ title: string }>;
      expect(reset).toHaveLength(seeded);
      expect(reset.some((t) => t.title === 'Survives a restart')).toBe(false);
      await s.close();
    } finally {
      rmSync(dir, { recursive: true, force: true });
    }
  });
});

describe('update files', () => {
  it('serves the manifest and packages from the folder, and 204 without one', async () => {
    const dir = mkdtempSync(join(tmpdir(), 'devservice-upd-'));
    try {
      mkdirSync(join(dir, 'pkg'));
      writeFileSync(join(dir, 'latest.json'), JSON.stringify({ version: '0.4.0', platforms: {} }));
      writeFileSync(join(dir, 'pkg', 'app.tar.gz'), Buffer.from([31, 139, 8]));
      const s = await start({ updatesDir: dir });
      try {
        const m = await fetch(`${s.url}/desktop/linux/latest.json`);
        expect(m.status).toBe(200);
        expect((await json(m)).version).toBe('0.4.0');
        const p = await fetch(`${s.url}/desktop/pkg/app.tar.gz`);
        expect(Buffer.from(await p.arrayBuffer())).toEqual(Buffer.from([31, 139, 8]));
        expect((await fetch(`${s.url}/desktop/macos/latest.json`)).status).toBe(204);
        expect((await fetch(`${s.url}/desktop/..%2F..%2Fetc%2Fpasswd`)).status).toBe(404);
      } finally {
        await s.close();
      }
      expect((await fetch(`${svc.url}/desktop/linux/latest.json`)).status).toBe(204);
    } finally {
      rmSync(dir, { recursive: true, force: true });
    }
  });
});

describe('web pages', () => {
  it.each([
    ['/dashboard', 'Your work'],
    ['/projects/prj_website?view=tasks&task=tsk_001', 'class="selected"'],
    ['/projects/prj_website?view=issues&issue=iss_007', 'Issues'],
    ['/issues?issue=iss_006', 'General'],
    ['/ideas?idea=ida_001', 'Weekly digest email'],
    ['/pricing', 'Free plan available, no credit card needed.'],
  ])('renders %s', async (path, text) => {
    const res = await fetch(`${svc.url}${path}`);
    expect(res.status).toBe(200);
    expect(res.headers.get('content-type')).toMatch(/text\/html/);
    expect(await res.text()).toContain(text);
  });

  it('answers 404 for an unknown project page', async () => {
    expect((await fetch(`${svc.url}/projects/nope`)).status).toBe(404);
  });
});
