// @vitest-environment node
import { afterEach, describe, expect, it, vi } from 'vitest';
import { queueKey, type QueuedOp } from './offlineQueue';
import { normalizeTask, type Task } from './records';
import type { ServiceClient } from './serviceClient';
import { httpError, timeoutError } from './serviceError';
import { clearWorkspaceData } from './session';
import { createTaskQueue } from './taskQueue';
import { createTaskStore, editOp, JUST_ADDED_MS, snoozeDate, type TaskStore } from './taskStore';
import { memoryStorage } from './testing/memoryStorage';

describe('change rules', () => {
  it.each([
    ['today', '2026-02-27'],
    ['tomorrow', '2026-02-28'],
    ['nextWeek', '2026-03-06'],
    [{ date: '2026-05-01' }, '2026-05-01'],
  ] as const)('snoozes %o to %s', (when, want) => {
    expect(snoozeDate(when, '2026-02-27')).toBe(want);
  });

  it.each([
    [{ dueDate: '2026-03-01' }, { kind: 'dueDate', value: '2026-03-01' }],
    [{ dueDate: '' }, { kind: 'dueDate', value: null }],
    [{ dueDate: null }, { kind: 'dueDate', value: null }],
    [{ dueDate: '2026-03-01', title: 'x' }, null],
    [{ title: 'x' }, null],
  ])('gives the edit %o the queue form %o', (changes, want) => {
    const op = editOp('t', changes, 5);
    expect(op).toEqual(want === null ? null : { taskId: 't', at: 5, ...want });
  });
});

const TODAY = '2026-02-27';
const AT = 1_000;
const task = (id: string): Task => normalizeTask({ id, title: id, status: 'TODO' });

/** A client whose every call is recorded as `name(args)` and answers the task it names. */
function recordingClient(fail?: unknown) {
  const calls: string[] = [];
  const answer =
    (name: string) =>
    async (...args: unknown[]) => {
      calls.push(`${name}(${args.map((a) => JSON.stringify(a)).join(', ')})`);
      if (fail !== undefined) throw fail;
      return normalizeTask({ id: String(args[0]), title: 'from the service', status: 'DONE' });
    };
  const client = {
    completeTask: answer('completeTask'),
    reopenTask: answer('reopenTask'),
    updateTask: answer('updateTask'),
    deleteTask: answer('deleteTask'),
    createTask: async (draft: unknown) => {
      calls.push(`createTask(${JSON.stringify(draft)})`);
      if (fail !== undefined) throw fail;
      return normalizeTask({ id: 'new', title: 'New' });
    },
  } as unknown as ServiceClient;
  return { client, calls };
}

function setup({
  offline = false,
  fail,
  drawn,
}: { offline?: boolean; fail?: unknown; drawn?: Promise<void> } = {}) {
  const { client, calls } = recordingClient(fail);
  const storage = memoryStorage();
  const queue = createTaskQueue({ orgId: 'o', storage, send: async () => {} });
  const shown: unknown[] = [];
  const refreshed: string[] = [];
  const store = createTaskStore({
    orgId: 'o',
    client,
    queue,
    now: () => AT,
    lists: {
      showAnswer: (answer) => {
        shown.push(answer);
        return drawn;
      },
      refresh: async () => refreshed.push('tasks'),
      refreshSubtasks: async () => refreshed.push('subtasks'),
    },
  });
  store.setConditions(offline, TODAY);
  const queued = (): QueuedOp[] => JSON.parse(storage.getItem(queueKey('o')) ?? '[]');
  return { store, client, calls, queue, queued, shown, refreshed };
}

type Change = (store: TaskStore) => Promise<boolean>;

// Each change: the request it is sent as, and what waits in the queue when made offline (null:
// it has no queue form and is tried anyway).
const CHANGES: [string, Change, string, Omit<QueuedOp, 'at'> | null][] = [
  [
    'done',
    (s) => s.setDone(task('t'), true),
    'completeTask("t")',
    {
      taskId: 't',
      kind: 'status',
      value: 'DONE',
    },
  ],
  [
    'reopen',
    (s) => s.setDone(task('t'), false),
    'reopenTask("t")',
    {
      taskId: 't',
      kind: 'status',
      value: 'IN_PROGRESS',
    },
  ],
  [
    'snooze',
    (s) => s.snooze(task('t'), 'tomorrow'),
    'updateTask("t", {"dueDate":"2026-02-28"})',
    {
      taskId: 't',
      kind: 'dueDate',
      value: '2026-02-28',
    },
  ],
  [
    'priority',
    (s) => s.setPriority(task('t'), 'HIGH'),
    'updateTask("t", {"priority":"HIGH"})',
    {
      taskId: 't',
      kind: 'priority',
      value: 'HIGH',
    },
  ],
  [
    'due-date edit',
    (s) => s.editTask('t', { dueDate: '2026-03-01' }),
    'updateTask("t", {"dueDate":"2026-03-01"})',
    { taskId: 't', kind: 'dueDate', value: '2026-03-01' },
  ],
  ['title edit', (s) => s.editTask('t', { title: 'x' }), 'updateTask("t", {"title":"x"})', null],
  ['delete', (s) => s.deleteTask(task('t')), 'deleteTask("t")', null],
];

describe('task store changes', () => {
  it.each(CHANGES)('sends a %s as one request and shows the answer', async (_, run, request) => {
    const { store, calls, queued, shown, refreshed } = setup();
    await expect(run(store)).resolves.toBe(true);
    expect(calls).toEqual([request]);
    expect(queued()).toEqual([]);
    expect(shown).toEqual([expect.objectContaining({ id: 't', title: 'from the service' })]);
    expect(refreshed.sort()).toEqual(['subtasks', 'tasks']);
    expect(store.getState()).toMatchObject({ mutatingId: null, mutationError: null });
  });

  it('refetches the lists only once the answer is drawn', async () => {
    let draw!: () => void;
    const { store, shown, refreshed } = setup({ drawn: new Promise((r) => (draw = r)) });
    const done = store.setDone(task('t'), true);
    await vi.waitFor(() => expect(shown).toHaveLength(1));
    await new Promise((r) => setTimeout(r, 0));
    expect(refreshed).toEqual([]);
    expect(store.getState().mutatingId).toBe('t');
    draw();
    await expect(done).resolves.toBe(true);
    expect(refreshed.sort()).toEqual(['subtasks', 'tasks']);
    expect(store.getState().mutatingId).toBeNull();
  });

  it.each(CHANGES)('offline, keeps a %s for later', async (_, run, request, op) => {
    const { store, calls, queued } = setup({ offline: true });
    await expect(run(store)).resolves.toBe(true);
    if (op) {
      expect(calls).toEqual([]);
      expect(queued()).toEqual([{ ...op, at: AT }]);
    } else {
      expect(calls).toEqual([request]);
      expect(queued()).toEqual([]);
    }
  });

  it.each([
    ['a refusal', httpError(422, '{"message":"Due date is invalid"}'), false, 0, null],
    ['a time-out', timeoutError(), false, 0, null],
    ['a server error', httpError(503, ''), true, 1, null],
    ['an expired session', httpError(401, ''), true, 1, 'reauth'],
    ['a suspended workspace', httpError(402, ''), false, 0, 'suspended'],
  ])('after %s, tells the change apart', async (_, failure, ok, waiting, auth) => {
    const { store, queued, shown } = setup({ fail: failure });
    await expect(store.setDone(task('t'), true)).resolves.toBe(ok);
    expect(queued()).toHaveLength(waiting);
    expect(shown).toEqual([]);
    const state = store.getState();
    expect(state.authFailure?.kind ?? null).toBe(auth);
    expect(state.mutationError !== null).toBe(!ok);
    expect(state.mutatingId).toBeNull();
  });

  it('keeps showing the latest change as on its way until that one ends', async () => {
    const { store, client } = setup();
    let answerFirst = () => {};
    client.completeTask = () =>
      new Promise((resolve) => {
        answerFirst = () => resolve(task('a'));
      });
    let answerSecond = () => {};
    client.updateTask = () =>
      new Promise((resolve) => {
        answerSecond = () => resolve(task('b'));
      });
    const first = store.setDone(task('a'), true);
    const second = store.setPriority(task('b'), 'LOW');
    expect(store.getState().mutatingId).toBe('b');
    answerFirst();
    await first;
    expect(store.getState().mutatingId).toBe('b');
    answerSecond();
    await second;
    expect(store.getState().mutatingId).toBeNull();
  });
});

describe('task creation', () => {
  afterEach(() => vi.useRealTimers());

  it('marks a created task just added for a while and refreshes the list', async () => {
    vi.useFakeTimers();
    const { store, calls, refreshed } = setup();
    const stop = store.start();
    const created = await store.addTask({ projectId: 'p', title: 'New', dueDate: null });
    expect(created.id).toBe('new');
    expect(calls).toEqual(['createTask({"projectId":"p","title":"New","dueDate":null})']);
    expect(refreshed).toEqual(['tasks']);
    expect(store.getState().justAddedIds).toEqual(['new']);
    vi.advanceTimersByTime(JUST_ADDED_MS);
    expect(store.getState().justAddedIds).toEqual([]);
    stop();
  });

  it('marks nothing once the workspace was cleared', async () => {
    const { store } = setup();
    const stop = store.start();
    clearWorkspaceData('o', memoryStorage());
    await store.addTask({ projectId: 'p', title: 'New' });
    expect(store.getState().justAddedIds).toEqual([]);
    expect(store.alive()).toBe(false);
    stop();
  });
});
