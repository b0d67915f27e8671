// The task store against a scripted service: replay sends queued ops one by one while the user
// keeps changing tasks online. The service must end at the user's last choice.

import { act, waitFor } from '@testing-library/react';
import { describe, expect, it } from 'vitest';
import { queueKey, type QueuedOp } from '../core/offlineQueue';
import { normalizeTask, type Task } from '../core/records';
import type { FetchImpl } from '../core/restClient';
import { createServiceClient } from '../core/serviceClient';
import { createScriptedTaskService, taskOf } from '../core/testing/scriptedTasks';
import { renderTaskStore } from './testing/taskStoreFixture';

function renderStore(fetchImpl: FetchImpl, queued: QueuedOp[]) {
  const client = createServiceClient({
    baseUrl: 'https://service.test/api',
    getToken: () => 'at',
    fetchImpl,
    clientName: 'desktop',
    logError: () => {},
  });
  return renderTaskStore(client, {
    stored: { [queueKey('org_1')]: JSON.stringify(queued) },
    queries: { refetchOnWindowFocus: false },
  });
}

const shown = (tasks: Task[], id: string) => tasks.find((t) => t.id === id);
const all = (store: ReturnType<typeof renderStore>['result']['current']) =>
  Object.values(store.grouped).flat();

describe('replay and online changes', () => {
  it('ends at the last choice when an online change of a queued task and kind arrives mid-replay', async () => {
    const service = createScriptedTaskService([
      normalizeTask({ id: 'x', title: 'x', status: 'TODO', priority: 'LOW' }),
      normalizeTask({ id: 'y', title: 'y', status: 'TODO' }),
    ]);
    // The first queued op is held at the service, so replay stops there with the second waiting.
    service.holdNext('PUT', 'x');
    const { result } = renderStore(service.fetch, [
      { taskId: 'x', kind: 'priority', value: 'HIGH', at: 1 },
      { taskId: 'y', kind: 'status', value: 'DONE', at: 2 },
    ]);
    await waitFor(() => expect(service.held()).toBe(1));
    // Online again, yet the queued choices still show while they are being sent.
    expect(shown(all(result.current), 'y')?.status).toBe('DONE');
    expect(shown(all(result.current), 'x')?.priority).toBe('HIGH');

    await act(async () => {
      await result.current.setDone(taskOf(service, 'y'), false);
    });
    expect(shown(all(result.current), 'y')?.status).toBe('IN_PROGRESS');

    await act(async () => service.release());
    await waitFor(() => expect(result.current.pendingCount).toBe(0));
    await waitFor(() => expect(service.idle()).toBe(true));
    expect(service.task('y')?.status).toBe('IN_PROGRESS');
    expect(service.task('x')?.priority).toBe('HIGH');
    await waitFor(() => expect(shown(all(result.current), 'y')?.status).toBe('IN_PROGRESS'));
  });

  it('sends a change made while the same task and kind is in flight after it, not beside it', async () => {
    const service = createScriptedTaskService([
      normalizeTask({ id: 'y', title: 'y', status: 'TODO' }),
    ]);
    const { result } = renderStore(service.fetch, []);
    await waitFor(() => expect(result.current.openTotal).toBe(1));
    service.holdNext('PUT', 'y');
    let first: Promise<boolean> = Promise.resolve(false);
    act(() => {
      first = result.current.setDone(taskOf(service, 'y'), true);
    });
    await waitFor(() => expect(service.held()).toBe(1));
    await act(async () => {
      await result.current.setDone(taskOf(service, 'y'), false);
    });
    // The second choice waits for the first to finish.
    expect(service.requests('PUT', 'y')).toBe(1);
    await act(async () => {
      service.release();
      await first;
    });
    await waitFor(() => expect(result.current.pendingCount).toBe(0));
    await waitFor(() => expect(service.idle()).toBe(true));
    expect(service.requests('PUT', 'y')).toBe(2);
    expect(service.task('y')?.status).toBe('IN_PROGRESS');
  });
});
