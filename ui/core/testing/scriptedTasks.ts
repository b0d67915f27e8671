// A scripted task service for tests: answers the task list and task updates from a small
// in-memory set, applies each update when it arrives, and can hold an answer back until the
// test releases it (the change has reached the service; its answer has not come back yet).

import type { Task } from '../records';
import { normalizeTask } from '../records';
import type { FetchImpl, FetchResponse } from '../restClient';
import { fakeResponse } from './fakeTransport';

export interface ScriptedTaskService {
  fetch: FetchImpl;
  task(id: string): Task | undefined;
  /** Holds the answer of the next request with this method to this task. */
  holdNext(method: string, taskId: string): void;
  /** Answers every held request. */
  release(): void;
  held(): number;
  /** How many requests with this method reached this task. */
  requests(method: string, taskId: string): number;
  /** True when no request is waiting for its answer. */
  idle(): boolean;
}

export function createScriptedTaskService(initial: readonly Task[]): ScriptedTaskService {
  const tasks = new Map(initial.map((t) => [t.id, { ...t }]));
  const holds: string[] = [];
  const held: (() => void)[] = [];
  const seen: string[] = [];
  let open = 0;

  const answer = async (key: string, response: FetchResponse): Promise<FetchResponse> => {
    const at = holds.indexOf(key);
    if (at >= 0) {
      holds.splice(at, 1);
      await new Promise<void>((resolve) => held.push(resolve));
    }
    return response;
  };

  const fetch: FetchImpl = async (url, init) => {
    open += 1;
    try {
      const path = new URL(url).pathname.replace(/^\/api/, '');
      const method = init.method ?? 'GET';
      if (method === 'GET' && path === '/tasks/mine') {
        return fakeResponse(200, JSON.stringify([...tasks.values()]));
      }
      const match = /^\/tasks\/([^/]+)$/.exec(path);
      const id = match ? decodeURIComponent(match[1] ?? '') : '';
      const current = tasks.get(id);
      if (!current) return fakeResponse(404, JSON.stringify({ error: 'Not found' }));
      const key = `${method} ${id}`;
      seen.push(key);
      if (method === 'PUT') {
        const body = JSON.parse(typeof init.body === 'string' ? init.body : '{}') as object;
        const next = normalizeTask({ ...current, ...body });
        tasks.set(id, next);
        return await answer(key, fakeResponse(200, JSON.stringify(next)));
      }
      return fakeResponse(405, '');
    } finally {
      open -= 1;
    }
  };

  return {
    fetch,
    task: (id) => tasks.get(id),
    holdNext: (method, taskId) => holds.push(`${method} ${taskId}`),
    release() {
      for (const resolve of held.splice(0)) resolve();
    },
    held: () => held.length,
    requests: (method, taskId) => seen.filter((k) => k === `${method} ${taskId}`).length,
    idle: () => open === 0,
  };
}

/** The service's current copy of a task, for a change made from the list. */
export function taskOf(service: ScriptedTaskService, id: string): Task {
  const task = service.task(id);
  if (!task) throw new Error(`no task ${id}`);
  return task;
}
