import { act, waitFor } from '@testing-library/react';
import { describe, expect, it, vi } from 'vitest';
import { queueKey } from '../core/offlineQueue';
import { clearWorkspaceData } from '../core/session';
import { cacheKey, cacheStampKey } from '../core/taskCache';
import { normalizeTask, type Task } from '../core/records';
import type { ServiceClient } from '../core/serviceClient';
import { timeoutError } from '../core/serviceError';
import { renderTaskStore } from './testing/taskStoreFixture';
import { refreshInterval, shareTasks } from './useTaskStore';

describe('store rules', () => {
  it.each([
    [undefined, 60_000],
    [0, 60_000],
    [-5, 60_000],
    ['30', 60_000],
    [30, 30_000],
  ])('refreshes every %s seconds as %i ms', (poll, want) => {
    expect(refreshInterval(poll)).toBe(want);
  });
});

const task = (id: string): Task => normalizeTask({ id, title: id, status: 'TODO' });

describe('keeping unchanged tasks', () => {
  const [a, b, c] = [task('a'), task('b'), task('c')];
  const doneB = { ...b, status: 'DONE' as const };
  const prev = [a, b, c];
  it.each([
    ['the same tasks', [a, b, c], 'prev'],
    ['equal copies of every task', [{ ...a }, { ...b }, { ...c }], 'prev'],
    ['one task put in place by an equal copy', [a, { ...b }, c], 'prev'],
    ['one task changed in place', [a, doneB, c], [a, doneB, c]],
    ['one changed among copies', [{ ...a }, doneB, { ...c }], [a, doneB, c]],
    ['a task fewer', [a, c], [a, c]],
    ['a task more', [{ ...a }, b, c, task('d')], [a, b, c, task('d')]],
  ])('after %s', (_, next, want) => {
    const shared = shareTasks(prev, next) as Task[];
    if (want === 'prev') {
      expect(shared).toBe(prev);
      return;
    }
    expect(shared).toEqual(want);
    // Every task equal to the one before it in its place is that very object.
    shared.forEach((t, i) => {
      if (JSON.stringify(prev[i]) === JSON.stringify(t)) expect(t).toBe(prev[i]);
    });
    expect(shared).not.toBe(next);
  });

  it("keeps a changed task's unchanged parts", () => {
    const shared = shareTasks(prev, [a, { ...b, title: 'renamed', project: { ...b.project } }, c]);
    expect((shared as Task[])[1]!.project).toBe(b.project);
  });
});

const renderStore = (client: Partial<ServiceClient>) => renderTaskStore(client as ServiceClient);

describe('task store', () => {
  it('stays offline with its cached list while a refetch runs after a failure', async () => {
    // Every fetch hangs until the test fails the ones waiting.
    let waiting: (() => void)[] = [];
    const failWaiting = () => {
      for (const fail of waiting) fail();
      waiting = [];
    };
    const listMyTasks = vi.fn(
      () =>
        new Promise<never>((_, reject) => {
          waiting.push(() => reject(new Error('Load failed')));
        }),
    );
    const { result } = renderTaskStore({ listMyTasks } as unknown as ServiceClient, {
      stored: { [cacheKey('org_1')]: JSON.stringify({ tasks: [task('cached')], fetchedAt: 5 }) },
    });
    // The first fetch and its one retry fail.
    await waitFor(
      () => {
        failWaiting();
        expect(result.current.offline).toBe(true);
      },
      { timeout: 3000 },
    );
    const calls = listMyTasks.mock.calls.length;
    act(() => result.current.refetch());
    await waitFor(() => expect(listMyTasks.mock.calls.length).toBeGreaterThan(calls));
    // The refetch is running: still offline, still the cached task, not loading.
    expect(result.current.offline).toBe(true);
    expect(result.current.loading).toBe(false);
    expect(result.current.openTotal).toBe(1);
    await act(async () => failWaiting());
  });

  it('grows the page by 200 up to 1,000 and then has no more', async () => {
    const listMyTasks = vi.fn(async ({ limit = 0 }: { limit?: number } = {}) => ({
      tasks: Array.from({ length: limit }, (_, i) => task(`t${i}`)),
      total: limit,
    }));
    const { result } = renderStore({ listMyTasks });
    await waitFor(() => expect(result.current.openTotal).toBe(200));
    expect(result.current.hasMore).toBe(true);
    for (let n = 0; n < 5; n += 1) act(() => result.current.loadMore());
    await waitFor(() => expect(result.current.openTotal).toBe(1_000));
    expect(result.current.hasMore).toBe(false);
    expect(listMyTasks).toHaveBeenLastCalledWith(expect.objectContaining({ limit: 1_000 }));
  });

  it('draws nothing again when a poll brings the same list, and stores only its time', async () => {
    const listMyTasks = vi.fn(async () => ({ tasks: [task('a'), task('b')], total: 2 }));
    const { result, storage } = renderStore({ listMyTasks });
    await waitFor(() => expect(result.current.openTotal).toBe(2));
    const shown = result.current;
    const record = storage.getItem(cacheKey('org_1'));
    act(() => result.current.refetch());
    await waitFor(() => expect(storage.getItem(cacheStampKey('org_1'))).not.toBeNull());
    await act(async () => new Promise((r) => setTimeout(r, 20)));
    expect(listMyTasks).toHaveBeenCalledTimes(2);
    expect(result.current).toBe(shown);
    expect(storage.getItem(cacheKey('org_1'))).toBe(record);
  });

  it('shows a time-out of an online change and does not queue it', async () => {
    const { result, storage } = renderStore({
      listMyTasks: async () => ({ tasks: [task('a')], total: 1 }),
      completeTask: async () => Promise.reject(timeoutError()),
    });
    await waitFor(() => expect(result.current.openTotal).toBe(1));
    await act(async () => {
      expect(await result.current.setDone(task('a'), true)).toBe(false);
    });
    expect(result.current.mutationError).toBe(
      'The request timed out. Please check your connection and try again.',
    );
    expect(result.current.pendingCount).toBe(0);
    expect(storage.data.has(queueKey('org_1'))).toBe(false);
    act(() => result.current.clearMutationError());
    expect(result.current.mutationError).toBeNull();
  });

  it("shows the service's answer to a change while the list refetch is still on its way", async () => {
    let refetched: (() => void) | null = null;
    const listMyTasks = vi.fn(async () => {
      if (listMyTasks.mock.calls.length > 1) await new Promise<void>((r) => (refetched = r));
      return { tasks: [task('a'), task('b')], total: 2 };
    });
    const completeTask = async (id: string) =>
      normalizeTask({ id, title: id, status: 'DONE', completedAt: '2026-03-11T09:00:00Z' });
    const { result } = renderStore({ listMyTasks, completeTask });
    await waitFor(() => expect(result.current.openTotal).toBe(2));
    let sent: Promise<boolean> | undefined;
    act(() => {
      sent = result.current.setDone(task('a'), true);
    });
    await waitFor(() => expect(result.current.grouped.completed.map((t) => t.id)).toEqual(['a']));
    expect(result.current.mutatingId).toBe('a');
    expect(listMyTasks).toHaveBeenCalledTimes(2);
    await act(async () => {
      refetched!();
      expect(await sent).toBe(true);
    });
    // The refetched list is what shows in the end.
    expect(result.current.openTotal).toBe(2);
    expect(result.current.mutatingId).toBeNull();
  });

  it('puts a created task first among the just-added and refetches the list', async () => {
    const listMyTasks = vi.fn(async () => ({ tasks: [task('a')], total: 1 }));
    const createTask = vi.fn(async () => task('new'));
    const { result } = renderStore({ listMyTasks, createTask });
    await waitFor(() => expect(result.current.openTotal).toBe(1));
    const calls = listMyTasks.mock.calls.length;
    await act(async () => {
      await result.current.addTask({ projectId: 'p', title: 'New', priority: 'HIGH' });
    });
    expect(createTask).toHaveBeenCalledWith({
      projectId: 'p',
      title: 'New',
      description: undefined,
      dueDate: undefined,
      priority: 'HIGH',
    });
    expect(result.current.justAddedIds).toEqual(['new']);
    expect(listMyTasks.mock.calls.length).toBeGreaterThan(calls);
  });

  it('writes nothing back once the workspace was cleared', async () => {
    let answer: (list: { tasks: Task[]; total: number }) => void = () => {};
    const listMyTasks = vi.fn(
      () => new Promise<{ tasks: Task[]; total: number }>((resolve) => (answer = resolve)),
    );
    const { result, storage } = renderStore({ listMyTasks });
    await waitFor(() => expect(listMyTasks).toHaveBeenCalled());
    clearWorkspaceData('org_1', storage);
    await act(async () => answer({ tasks: [task('a')], total: 1 }));
    await waitFor(() => expect(result.current.openTotal).toBe(1));
    expect(storage.data.has(cacheKey('org_1'))).toBe(false);
    await act(async () => {
      await result.current.setDone(task('a'), true);
    });
    expect(storage.data.has(queueKey('org_1'))).toBe(false);
  });
});
