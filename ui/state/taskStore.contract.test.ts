// @vitest-environment jsdom
// The task store against the local stand-in service with injected faults: a real client over
// real HTTP, the real query cache, storage in memory.

import { QueryClient, QueryClientProvider } from '@tanstack/react-query';
import { act, renderHook, waitFor } from '@testing-library/react';
import { createElement, type ReactNode } from 'react';
import { cacheKey } from '../core/taskCache';
import { queueKey } from '../core/offlineQueue';
import type { StoredToken, Task } from '../core/records';
import type { FetchImpl } from '../core/restClient';
import { createServiceClient, type ServiceClient } from '../core/serviceClient';
import { memoryStorage, type MemoryStorage } from '../core/testing/memoryStorage';
import { useTaskStore, type TaskStoreView } from './useTaskStore';

interface DevService {
  url: string;
  close(): Promise<void>;
}

// Imported by name at run time so the interface's type check does not pull in the service.
const SERVICE_MODULE = 'devservice';

// Node's fetch refuses the DOM environment's abort signals; follow them by hand instead.
const nodeFetch: FetchImpl = (url, { signal, ...init }) =>
  new Promise((resolve, reject) => {
    signal?.addEventListener('abort', () => reject(new DOMException('Aborted', 'AbortError')));
    fetch(url, init).then(resolve, reject);
  });

let svc: DevService;

async function admin<T = unknown>(path: string, body: unknown = {}, method = 'POST'): Promise<T> {
  const res = await fetch(`${svc.url}/__admin${path}`, {
    method,
    headers: { 'content-type': 'application/json' },
    ...(method === 'DELETE' ? {} : { body: JSON.stringify(body) }),
  });
  if (!res.ok) throw new Error(`admin ${path}: HTTP ${res.status} ${await res.text()}`);
  const text = await res.text();
  return (text ? JSON.parse(text) : undefined) as T;
}

const unreachable = () => admin('/faults', { path: '/api/*', drop: true, count: 10_000 });
const reachable = () => admin('/faults', {}, 'DELETE');

beforeAll(async () => {
  const mod = (await import(/* @vite-ignore */ SERVICE_MODULE)) as {
    startDevService(config: object): Promise<DevService>;
  };
  svc = await mod.startDevService({ port: 0, dbPath: ':memory:', admin: true, autoApprove: true });
}, 60_000);

afterAll(async () => {
  await svc?.close();
});

interface Setup {
  store: () => TaskStoreView;
  storage: MemoryStorage;
  client: ServiceClient;
  session: StoredToken;
  unmount: () => void;
}

async function setup(): Promise<Setup> {
  await admin('/reset');
  await reachable();
  const issued = await admin<StoredToken & { expires_in: number }>('/tokens');
  const session: StoredToken = {
    access_token: issued.access_token,
    expires_at: Date.now() + issued.expires_in * 1000,
    org_id: issued.org_id,
    org_name: issued.org_name,
    user_id: issued.user_id,
    email: issued.email,
    client_id: 'test',
  };
  const client = createServiceClient({
    baseUrl: `${svc.url}/api`,
    getToken: () => session.access_token,
    fetchImpl: nodeFetch,
    clientName: 'desktop',
    logError: () => {},
  });
  const storage = memoryStorage();
  const queryClient = new QueryClient({
    defaultOptions: {
      queries: { retry: false, refetchOnWindowFocus: false, networkMode: 'always' },
    },
  });
  const wrapper = ({ children }: { children: ReactNode }) =>
    createElement(QueryClientProvider, { client: queryClient }, children);
  const { result, unmount } = renderHook(() => useTaskStore(session, 60, client, { storage }), {
    wrapper,
  });
  await waitFor(() => expect(result.current.openTotal).toBeGreaterThan(0), { timeout: 10_000 });
  return { store: () => result.current, storage, client, session, unmount };
}

const openTasks = (store: TaskStoreView): Task[] =>
  [...store.grouped.overdue, ...store.grouped.today, ...store.grouped.noDate].filter(
    (t) => t.status !== 'DONE',
  );

async function refetchUntil(s: Setup, done: () => boolean) {
  await act(async () => s.store().refetch());
  await waitFor(() => expect(done()).toBe(true), { timeout: 10_000 });
}

describe('task store against the local service', () => {
  it('goes offline with the cached list, queues and overlays changes, and replays them', async () => {
    const s = await setup();
    const cached = JSON.parse(s.storage.data.get(cacheKey(s.session.org_id))!);
    expect(cached.tasks.length).toBeGreaterThan(0);
    const [first, second, doomed] = openTasks(s.store());
    const openBefore = s.store().openTotal;

    await unreachable();
    await refetchUntil(s, () => s.store().offline);
    expect(s.store().failed).toBe(true);
    expect(s.store().offlineSince).toBe(cached.fetchedAt);
    expect(s.store().authFailure).toBeNull();

    await act(async () => {
      await s.store().setDone(first!, true);
      await s.store().setPriority(second!, 'CRITICAL');
      await s.store().setDone(doomed!, true);
    });
    expect(s.store().pendingCount).toBe(3);
    expect(JSON.parse(s.storage.data.get(queueKey(s.session.org_id))!)).toHaveLength(3);
    expect(s.store().grouped.completed.map((t) => t.id)).toEqual(
      expect.arrayContaining([first!.id, doomed!.id]),
    );
    expect(s.store().openTotal).toBe(openBefore - 2);

    // The third task goes away on the service meanwhile: its op is refused on replay.
    await reachable();
    await s.client.deleteTask(doomed!.id);
    await refetchUntil(s, () => s.store().pendingCount === 0);
    expect(s.store().offline).toBe(false);
    expect(s.store().droppedOps.map((op) => op.taskId)).toEqual([doomed!.id]);
    expect(s.storage.data.has(queueKey(s.session.org_id))).toBe(false);

    const fromService = (await s.client.listMyTasks({ limit: 500, includeDoneSince: '2000-01-01' }))
      .tasks;
    expect(fromService.find((t) => t.id === first!.id)?.status).toBe('DONE');
    expect(fromService.find((t) => t.id === second!.id)?.priority).toBe('CRITICAL');
    await waitFor(() => expect(s.store().grouped.completed.map((t) => t.id)).toContain(first!.id));
    s.unmount();
  }, 60_000);

  it('drops an op at its fifth 503 on replay', async () => {
    const s = await setup();
    const [task] = openTasks(s.store());
    await unreachable();
    await refetchUntil(s, () => s.store().offline);
    await act(async () => {
      await s.store().snooze(task!, 'nextWeek');
    });
    await reachable();
    await admin('/faults', {
      method: 'PUT',
      path: `/api/tasks/${task!.id}`,
      status: 503,
      count: 5,
    });

    for (let attempt = 1; attempt <= 4; attempt += 1) {
      await refetchUntil(
        s,
        () =>
          JSON.parse(s.storage.data.get(queueKey(s.session.org_id)) ?? '[]')[0]?.attempts ===
          attempt,
      );
      expect(s.store().pendingCount).toBe(1);
    }
    await refetchUntil(s, () => s.store().pendingCount === 0);
    expect(s.store().droppedOps).toEqual([
      expect.objectContaining({ taskId: task!.id, kind: 'dueDate', attempts: 5 }),
    ]);
    s.unmount();
  }, 60_000);

  it('queues a change that gets no answer while online, and shows refusals as errors', async () => {
    const s = await setup();
    const [a, b] = openTasks(s.store());
    await admin('/faults', { method: 'PUT', path: `/api/tasks/${a!.id}`, drop: true });
    await act(async () => {
      await s.store().setDone(a!, true);
    });
    expect(s.store().offline).toBe(false);
    expect(s.store().pendingCount).toBe(1);
    expect(s.store().mutationError).toBeNull();

    await admin('/faults', { method: 'PUT', path: `/api/tasks/${b!.id}`, status: 404 });
    await act(async () => {
      await s.store().setPriority(b!, 'LOW');
    });
    expect(s.store().mutationError).toBe(
      'That item was not found. It may have been deleted or moved.',
    );
    await refetchUntil(s, () => s.store().pendingCount === 0);
    const fromService = (await s.client.listMyTasks({ limit: 500, includeDoneSince: '2000-01-01' }))
      .tasks;
    expect(fromService.find((t) => t.id === a!.id)?.status).toBe('DONE');
    s.unmount();
  }, 60_000);

  it('reports an expired token as a reauth failure without retrying', async () => {
    const s = await setup();
    await admin('/tokens/expire', { token: s.session.access_token });
    await refetchUntil(s, () => s.store().authFailure !== null);
    expect(s.store().authFailure).toEqual(
      expect.objectContaining({ kind: 'reauth', orgId: s.session.org_id }),
    );
    s.unmount();
  }, 60_000);
});
