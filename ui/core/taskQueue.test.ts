// @vitest-environment node
import { describe, expect, it } from 'vitest';
import { queueKey, type QueuedOp } from './offlineQueue';
import { httpError } from './serviceError';
import { clearWorkspaceData } from './session';
import { createTaskQueue, type TaskQueue } from './taskQueue';
import { memoryStorage, type MemoryStorage } from './testing/memoryStorage';

const status = (taskId: string, value: 'DONE' | 'IN_PROGRESS', at: number): QueuedOp => ({
  taskId,
  kind: 'status',
  value,
  at,
});
const prio = (taskId: string, at: number): QueuedOp => ({
  taskId,
  kind: 'priority',
  value: 'HIGH',
  at,
});

interface Gate {
  promise: Promise<void>;
  open(): void;
  fail(failure: unknown): void;
}
function gate(): Gate {
  let open = () => {};
  let fail: (failure: unknown) => void = () => {};
  const promise = new Promise<void>((resolve, reject) => {
    open = resolve;
    fail = reject;
  });
  return { promise, open, fail };
}

/** A store whose replay sends record each op; `answers` scripts a failure per task. */
function setup(queued: QueuedOp[] = [], answers: Record<string, unknown> = {}) {
  const storage: MemoryStorage = memoryStorage(
    queued.length ? { [queueKey('o')]: JSON.stringify(queued) } : {},
  );
  const sent: QueuedOp[] = [];
  const gates = new Map<string, Gate>();
  let refetches = 0;
  const store: TaskQueue = createTaskQueue({
    orgId: 'o',
    storage,
    send: async (op) => {
      sent.push(op);
      await gates.get(op.taskId)?.promise;
      if (op.taskId in answers) throw answers[op.taskId];
    },
    onSent: () => (refetches += 1),
  });
  const stop = store.start();
  const stored = () => JSON.parse(storage.data.get(queueKey('o')) ?? '[]') as QueuedOp[];
  return { store, storage, sent, gates, stored, stop, refetches: () => refetches };
}

const flush = () => new Promise((resolve) => setTimeout(resolve, 0));

describe('an online change', () => {
  it.each([
    ['is sent when nothing waits', [], undefined, 'sent', []],
    ['is queued on a retryable failure', [], httpError(503, ''), 'queued', ['a@9']],
    ['fails without queueing on a refusal', [], httpError(404, ''), 'failed', []],
    [
      'joins the queue behind a queued op of its task and kind',
      [status('a', 'DONE', 1)],
      undefined,
      'queued',
      ['a@9'],
    ],
    [
      'goes at once beside a queued op of another task',
      [status('b', 'DONE', 1)],
      undefined,
      'sent',
      ['b@1'],
    ],
  ] as const)('%s', async (_, queued, failure, outcome, queueAfter) => {
    const { store, stored } = setup([...queued]);
    let requests = 0;
    const result = await store.change(status('a', 'IN_PROGRESS', 9), async () => {
      requests += 1;
      if (failure) throw failure;
    });
    expect(result.outcome).toBe(outcome);
    expect(requests).toBe(outcome === 'queued' && !failure ? 0 : 1);
    const shape = store.getState().queue.map((op) => `${op.taskId}@${op.at}`);
    expect(shape).toEqual(queueAfter);
    expect(stored().map((op) => `${op.taskId}@${op.at}`)).toEqual(queueAfter);
  });

  it('joins the queue while a replay runs and is sent after the ops before it', async () => {
    const { store, sent, gates, stored, refetches } = setup([prio('x', 1), status('y', 'DONE', 2)]);
    gates.set('x', gate());
    const replay = store.fetchSucceeded();
    expect(store.getState().replaying).toBe(true);
    let requests = 0;
    const result = await store.change(status('y', 'IN_PROGRESS', 3), async () => {
      requests += 1;
    });
    expect(result.outcome).toBe('queued');
    expect(store.getState().queue.map((op) => op.at)).toEqual([1, 3]);
    gates.get('x')!.open();
    await replay;
    // The replaced choice is never sent; the last one is.
    expect(sent.map((op) => `${op.taskId}:${op.kind === 'status' ? op.value : op.kind}`)).toEqual([
      'x:priority',
      'y:IN_PROGRESS',
    ]);
    expect(requests).toBe(0);
    expect(store.getState()).toMatchObject({ queue: [], replaying: false });
    expect(stored()).toEqual([]);
    expect(refetches()).toBe(1);
  });

  it('keeps the newer op that joined while it was on its way and then failed', async () => {
    const { store } = setup();
    const first = gate();
    const older = store.change(status('a', 'DONE', 1), () => first.promise);
    await store.change(status('a', 'IN_PROGRESS', 2), async () => {});
    first.fail(httpError(503, ''));
    expect((await older).outcome).toBe('queued');
    expect(store.getState().queue).toEqual([status('a', 'IN_PROGRESS', 2)]);
  });

  it('lets a queued op of its task and kind wait until it has finished', async () => {
    const { store, sent } = setup();
    await store.fetchSucceeded();
    const first = gate();
    const older = store.change(status('a', 'DONE', 1), () => first.promise);
    await store.change(status('a', 'IN_PROGRESS', 2), async () => {});
    await flush();
    expect(sent).toEqual([]);
    first.open();
    await older;
    await flush();
    expect(sent).toEqual([status('a', 'IN_PROGRESS', 2)]);
    expect(store.getState().queue).toEqual([]);
  });
});

describe('replay', () => {
  it('waits for a successful fetch, and after a retryable failure for the next one', async () => {
    const { store, sent, stored } = setup([status('a', 'DONE', 1), status('b', 'DONE', 2)], {
      a: httpError(503, ''),
    });
    await store.change(status('b', 'IN_PROGRESS', 3), async () => {
      throw httpError(502, '');
    });
    expect(sent).toEqual([]);
    await store.fetchSucceeded();
    expect(sent.map((op) => op.taskId)).toEqual(['a']);
    expect(stored()).toEqual([
      { ...status('a', 'DONE', 1), attempts: 1 },
      status('b', 'IN_PROGRESS', 3),
    ]);
    store.fetchFailed();
    await store.change(status('c', 'DONE', 4), async () => {
      throw httpError(503, '');
    });
    expect(sent.map((op) => op.taskId)).toEqual(['a']);
  });

  it('lists refused ops as dropped until they are dismissed', async () => {
    const { store, stored, storage } = setup([status('a', 'DONE', 1), status('b', 'DONE', 2)], {
      a: httpError(404, ''),
    });
    await store.fetchSucceeded();
    expect(store.getState().dropped).toEqual([status('a', 'DONE', 1)]);
    expect(stored()).toEqual([]);
    expect(storage.data.has(queueKey('o'))).toBe(false);
    store.dismissDropped();
    expect(store.getState().dropped).toEqual([]);
  });

  it('writes nothing once the workspace was cleared or the store stopped', async () => {
    const cleared = setup();
    clearWorkspaceData('o', cleared.storage);
    cleared.store.queueOnly(status('a', 'DONE', 1));
    expect(cleared.storage.data.has(queueKey('o'))).toBe(false);

    const stopped = setup();
    stopped.stop();
    stopped.store.queueOnly(status('a', 'DONE', 1));
    expect(stopped.storage.data.has(queueKey('o'))).toBe(false);
  });
});
