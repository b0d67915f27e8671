// @vitest-environment node
import { describe, expect, it } from 'vitest';
import { todaysPins, togglePin, MYDAY_KEY } from './myDay';
import {
  applyOps,
  enqueue,
  isRetryable,
  mergeAfterReplay,
  queueKey,
  readQueue,
  replayOps,
  writeQueue,
  withServiceAnswer,
  type QueuedOp,
} from './offlineQueue';
import { normalizeTask } from './records';
import { httpError, timeoutError } from './serviceError';
import { cacheKey, cacheStampKey, readTaskCache, writeTaskCache } from './taskCache';
import { memoryStorage } from './testing/memoryStorage';

const status = (taskId: string, value: 'DONE' | 'IN_PROGRESS', at: number): QueuedOp => ({
  taskId,
  kind: 'status',
  value,
  at,
});
const due = (taskId: string, value: string | null, at: number): QueuedOp => ({
  taskId,
  kind: 'dueDate',
  value,
  at,
});

describe('queue storage', () => {
  it('drops entries of unknown shape and reads garbage as empty', () => {
    const storage = memoryStorage({
      [queueKey('o')]: JSON.stringify([
        status('a', 'DONE', 1),
        { taskId: 'b', kind: 'title', value: 'x', at: 2 },
        { taskId: 7, kind: 'status', value: 'DONE', at: 3 },
        'op',
        due('c', null, 4),
      ]),
      [queueKey('p')]: '{not json',
      [queueKey('q')]: '{"taskId":"a"}',
    });
    expect(readQueue(storage, 'o')).toEqual([status('a', 'DONE', 1), due('c', null, 4)]);
    expect(readQueue(storage, 'p')).toEqual([]);
    expect(readQueue(storage, 'q')).toEqual([]);
  });

  it.each<[string, unknown, QueuedOp | null]>([
    ['a status other than done or in progress', { kind: 'status', value: 'BLOCKED' }, null],
    ['a status that is not text', { kind: 'status', value: null }, null],
    ['a due date that is not a date key', { kind: 'dueDate', value: 'soon' }, null],
    ['a due date that is a number', { kind: 'dueDate', value: 20260105 }, null],
    ['an unknown priority', { kind: 'priority', value: 'URGENT' }, null],
    ['an empty task id', { taskId: '', kind: 'priority', value: 'LOW' }, null],
    [
      'a cleared due date',
      { kind: 'dueDate', value: null },
      { taskId: 't', kind: 'dueDate', value: null, at: 5 },
    ],
    [
      'a cleared priority',
      { kind: 'priority', value: null },
      { taskId: 't', kind: 'priority', value: null, at: 5 },
    ],
    [
      'a time and count given as text',
      { kind: 'status', value: 'DONE', at: '12', attempts: '2' },
      { taskId: 't', kind: 'status', value: 'DONE', at: 12, attempts: 2 },
    ],
    [
      'a fractional time and a negative count',
      { kind: 'dueDate', value: '2026-01-05', at: 12.7, attempts: -3 },
      { taskId: 't', kind: 'dueDate', value: '2026-01-05', at: 12 },
    ],
    [
      'no time and a count that is not a number',
      { kind: 'priority', value: 'HIGH', at: undefined, attempts: 'many' },
      { taskId: 't', kind: 'priority', value: 'HIGH', at: 0 },
    ],
  ])('reads a stored op with %s', (_, fields, want) => {
    const storage = memoryStorage({
      [queueKey('o')]: JSON.stringify([{ taskId: 't', at: 5, ...(fields as object) }]),
    });
    expect(readQueue(storage, 'o')).toEqual(want ? [want] : []);
  });

  it('removes the key when the queue empties, and keeps the old value when storage is full', () => {
    const storage = memoryStorage();
    writeQueue(storage, 'o', [status('a', 'DONE', 1)]);
    storage.full = true;
    writeQueue(storage, 'o', [status('a', 'DONE', 1), due('b', null, 2)]);
    expect(readQueue(storage, 'o')).toHaveLength(1);
    writeQueue(storage, 'o', []);
    expect(storage.data.has(queueKey('o'))).toBe(false);
  });

  it('keeps one op per task and kind, the newest last', () => {
    let queue: QueuedOp[] = [];
    queue = enqueue(queue, status('a', 'DONE', 1));
    queue = enqueue(queue, due('a', '2026-01-02', 2));
    queue = enqueue(queue, status('b', 'DONE', 3));
    queue = enqueue(queue, status('a', 'IN_PROGRESS', 4));
    expect(queue).toEqual([
      due('a', '2026-01-02', 2),
      status('b', 'DONE', 3),
      status('a', 'IN_PROGRESS', 4),
    ]);
  });
});

describe('overlay', () => {
  const task = normalizeTask({
    id: 'a',
    title: 'A',
    status: 'TODO',
    priority: 'LOW',
    dueDate: '2026-01-01',
    completedAt: null,
  });
  const other = normalizeTask({ id: 'b', title: 'B', status: 'TODO' });
  const NOW_ISO = '2026-01-05T10:00:00.000Z';

  it.each<[string, QueuedOp[], object]>([
    ['done', [status('a', 'DONE', 1)], { status: 'DONE', completedAt: NOW_ISO }],
    [
      'done then reopened',
      [status('a', 'DONE', 1), status('a', 'IN_PROGRESS', 2)],
      { status: 'IN_PROGRESS', completedAt: null },
    ],
    ['cleared due date', [due('a', null, 1)], { dueDate: null }],
    [
      'priority',
      [{ taskId: 'a', kind: 'priority', value: 'CRITICAL', at: 1 }],
      { priority: 'CRITICAL' },
    ],
  ])('applies %s', (_, ops, want) => {
    const [shown, untouched] = applyOps([task, other], ops, NOW_ISO);
    expect(shown).toEqual({ ...task, ...want });
    expect(untouched).toBe(other);
  });
});

describe("a change's answer in the list", () => {
  const [a, b] = [normalizeTask({ id: 'a', title: 'A' }), normalizeTask({ id: 'b', title: 'B' })];
  const doneB = normalizeTask({ id: 'b', title: 'B', status: 'DONE' });

  it('replaces the task it names, in its place, and leaves the others as they were', () => {
    const list = [a, b];
    const shown = withServiceAnswer(list, doneB);
    expect(shown).toEqual([a, doneB]);
    expect(shown[0]).toBe(a);
    expect(list[1]).toBe(b);
  });

  it.each<[string, unknown]>([
    ['no answer (a delete)', undefined],
    ['a task not in the list', normalizeTask({ id: 'z', title: 'Z' })],
    ['an answer without an id', { title: 'B' }],
  ])('keeps the same list for %s', (_, answer) => {
    const list = [a, b];
    expect(withServiceAnswer(list, answer)).toBe(list);
  });
});

describe('retryable failures', () => {
  it.each<[string, unknown, boolean]>([
    ['no HTTP answer', new TypeError('Load failed'), true],
    ['a shell error text', 'http.fetch: connection refused', true],
    ['500', httpError(500, ''), true],
    ['503', httpError(503, ''), true],
    ['408', httpError(408, ''), true],
    ['425', httpError(425, ''), true],
    ['429', httpError(429, ''), true],
    ['401', httpError(401, ''), true],
    ['time-out (status 0)', timeoutError(), false],
    ['400', httpError(400, ''), false],
    ['403', httpError(403, ''), false],
    ['404', httpError(404, ''), false],
  ])('%s is retryable: %s', (_, failure, want) => {
    expect(isRetryable(failure)).toBe(want);
  });
});

describe('replay', () => {
  const a = status('a', 'DONE', 1);
  const b = due('b', '2026-02-01', 2);
  const c = status('c', 'IN_PROGRESS', 3);

  const sender = (fails: Record<string, unknown>) => async (op: QueuedOp) => {
    if (op.taskId in fails) throw fails[op.taskId];
  };

  it('drops a refused op at once and goes on', async () => {
    const outcome = await replayOps([a, b, c], sender({ b: httpError(404, '') }));
    expect(outcome).toEqual({ done: [a, c], dropped: [b], retried: [] });
  });

  it('stops at a retryable failure below the limit, keeping the rest', async () => {
    const outcome = await replayOps([a, b, c], sender({ b: httpError(503, '') }));
    expect(outcome).toEqual({ done: [a], dropped: [], retried: [{ ...b, attempts: 1 }] });
    expect(mergeAfterReplay([a, b, c], outcome)).toEqual([{ ...b, attempts: 1 }, c]);
  });

  it('drops an op at its fifth retryable failure', async () => {
    let queue: QueuedOp[] = [b, c];
    const dropped: QueuedOp[] = [];
    for (let round = 1; round <= 5; round += 1) {
      const outcome = await replayOps(queue, sender({ b: httpError(503, '') }));
      dropped.push(...outcome.dropped);
      queue = mergeAfterReplay(queue, outcome);
      if (round < 5) expect(queue).toEqual([{ ...b, attempts: round }, c]);
    }
    expect(dropped).toEqual([{ ...b, attempts: 5 }]);
    expect(queue).toEqual([]);
  });

  it('keeps ops queued during the replay, and a newer op of the same task and kind', async () => {
    const outcome = await replayOps([a, b], sender({}));
    const newerA = status('a', 'IN_PROGRESS', 10);
    const current = enqueue([a, b], newerA);
    expect(mergeAfterReplay([...current, c], outcome)).toEqual([newerA, c]);
  });
});

describe('task cache', () => {
  it.each([
    ['absent', undefined, null],
    ['unparsable', '{', null],
    ['without a list', '{"tasks":{}}', null],
    ['without a time', '{"tasks":[]}', { tasks: [], fetchedAt: null }],
    [
      'with damaged entries',
      JSON.stringify({ tasks: [null, 7, 'x', [], { title: 'no id' }, { id: 'a' }], fetchedAt: 3 }),
      { tasks: [normalizeTask({ id: 'a' })], fetchedAt: 3 },
    ],
    [
      'with fields of the wrong type',
      JSON.stringify({ tasks: [{ id: 'b', title: 5, labels: 'x', dueDate: {} }], fetchedAt: 3 }),
      { tasks: [normalizeTask({ id: 'b', title: 5, labels: 'x', dueDate: {} })], fetchedAt: 3 },
    ],
  ])('reads %s', (_, raw, want) => {
    const storage = memoryStorage(raw === undefined ? {} : { [cacheKey('o')]: raw });
    expect(readTaskCache(storage, 'o')).toEqual(want);
  });

  it('writes the tasks with their fetch time', () => {
    const storage = memoryStorage();
    const t = normalizeTask({ id: 'a', title: 'A' });
    writeTaskCache(storage, 'o', [t], 42);
    expect(readTaskCache(storage, 'o')).toEqual({ tasks: [t], fetchedAt: 42 });
  });

  it('keeps the stored list when a refresh brings the same one, and still moves its time', () => {
    const storage = memoryStorage();
    const a = normalizeTask({ id: 'a', title: 'A' });
    writeTaskCache(storage, 'o', [a], 42);
    const record = storage.data.get(cacheKey('o'));

    writeTaskCache(storage, 'o', [normalizeTask({ id: 'a', title: 'A' })], 50);
    expect(storage.data.get(cacheKey('o'))).toBe(record);
    expect(readTaskCache(storage, 'o')).toEqual({ tasks: [a], fetchedAt: 50 });

    const renamed = normalizeTask({ id: 'a', title: 'A2' });
    writeTaskCache(storage, 'o', [renamed], 60);
    expect(storage.data.has(cacheStampKey('o'))).toBe(false);
    expect(readTaskCache(storage, 'o')).toEqual({ tasks: [renamed], fetchedAt: 60 });
    // A stamp older than the record (its removal failed) does not turn the time back.
    storage.data.set(cacheStampKey('o'), '50');
    expect(readTaskCache(storage, 'o')?.fetchedAt).toBe(60);
  });
});

describe('My Day pins', () => {
  it.each([
    ['absent', undefined, []],
    ['unparsable', 'x', []],
    ['from yesterday', '{"date":"2026-01-04","ids":["a"]}', []],
    ['with a date that is not text', '{"date":5,"ids":["a"]}', []],
    ['with ids that are not a list', '{"date":"2026-01-05","ids":"a"}', []],
    ['from today', '{"date":"2026-01-05","ids":["a","b"]}', ['a', 'b']],
  ])('reads pins %s', (_, raw, want) => {
    const storage = memoryStorage(raw === undefined ? {} : { [MYDAY_KEY]: raw });
    expect(todaysPins(storage, '2026-01-05')).toEqual(want);
  });

  it("toggles today's pins and discards an earlier day's", () => {
    const storage = memoryStorage({ [MYDAY_KEY]: '{"date":"2026-01-04","ids":["old"]}' });
    expect(togglePin(storage, '2026-01-05', 'a')).toEqual(['a']);
    expect(togglePin(storage, '2026-01-05', 'b')).toEqual(['a', 'b']);
    expect(togglePin(storage, '2026-01-05', 'a')).toEqual(['b']);
    expect(JSON.parse(storage.data.get(MYDAY_KEY)!)).toEqual({ date: '2026-01-05', ids: ['b'] });
  });
});
