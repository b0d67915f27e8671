// The offline queue of quick task changes (done, due date, priority): its storage rules, the
// merge that keeps one op per task and kind, the overlay shown while offline, the retryable
// rule, and the replay that sends the ops once the service answers again.

import { isDateKey } from './dateKeys';
import { TaskPriorities } from './enums';
import { isRecord } from './json';
import { readJson, removeItem, writeItem, type KeyValueStorage } from './localStore';
import type { Task, TaskPriority, TaskStatus } from './records';
import type { ServiceClient } from './serviceClient';

export type QueuedOp =
  | { taskId: string; kind: 'status'; value: 'DONE' | 'IN_PROGRESS'; at: number; attempts?: number }
  | { taskId: string; kind: 'dueDate'; value: string | null; at: number; attempts?: number }
  | {
      taskId: string;
      kind: 'priority';
      value: TaskPriority | null;
      at: number;
      attempts?: number;
    };

export type OpKind = QueuedOp['kind'];

const KINDS: readonly string[] = ['status', 'dueDate', 'priority'];

/** Replay gives up on an op at its fifth retryable failure. */
export const MAX_ATTEMPTS = 5;

export const queueKey = (orgId: string) => `brevora.offlineQueue.${orgId}`;

/** Whether a stored value fits the op's kind; replay would send anything else as it stands. */
function valueFits(kind: string, value: unknown): boolean {
  if (kind === 'status') return value === 'DONE' || value === 'IN_PROGRESS';
  if (kind === 'dueDate') return value === null || isDateKey(value);
  return value === null || TaskPriorities.is(value);
}

/** A whole number from a stored number or numeric text, else the fallback. */
function wholeNumber(value: unknown, fallback: number): number {
  const n = typeof value === 'string' && value.trim() !== '' ? Number(value) : value;
  return typeof n === 'number' && Number.isFinite(n) ? Math.trunc(n) : fallback;
}

/** One stored entry as an op, or null when it is not one. */
function storedOp(value: unknown): QueuedOp | null {
  if (!isRecord(value) || typeof value.taskId !== 'string' || value.taskId === '') return null;
  const kind = value.kind;
  if (typeof kind !== 'string' || !KINDS.includes(kind) || !valueFits(kind, value.value)) {
    return null;
  }
  const attempts = Math.max(0, wholeNumber(value.attempts, 0));
  return {
    taskId: value.taskId,
    kind,
    value: value.value,
    at: wholeNumber(value.at, 0),
    ...(attempts > 0 ? { attempts } : {}),
  } as QueuedOp;
}

/** The stored queue; unreadable storage or entries of unknown shape read as nothing. */
export function readQueue(storage: KeyValueStorage | null, orgId: string): QueuedOp[] {
  const stored = readJson(storage, queueKey(orgId));
  if (!Array.isArray(stored)) return [];
  return stored.map(storedOp).filter((op): op is QueuedOp => op !== null);
}

/** Stores the queue; an empty queue removes its key. */
export function writeQueue(
  storage: KeyValueStorage | null,
  orgId: string,
  ops: readonly QueuedOp[],
) {
  if (ops.length === 0) removeItem(storage, queueKey(orgId));
  else writeItem(storage, queueKey(orgId), JSON.stringify(ops));
}

/** Appends the op after removing every op of the same task and kind: the newest wins. */
export function enqueue(queue: readonly QueuedOp[], op: QueuedOp): QueuedOp[] {
  return [...queue.filter((q) => !(q.taskId === op.taskId && q.kind === op.kind)), op];
}

const sameOp = (a: QueuedOp, b: QueuedOp) =>
  a.taskId === b.taskId && a.kind === b.kind && a.at === b.at;

/** The task as it will be once the queued ops reach the service, applied in queue order. */
export function applyOps(tasks: readonly Task[], ops: readonly QueuedOp[], nowIso: string): Task[] {
  if (ops.length === 0) return [...tasks];
  return tasks.map((task) => {
    let shown = task;
    for (const op of ops) {
      if (op.taskId !== task.id) continue;
      if (op.kind === 'status') {
        shown = {
          ...shown,
          status: op.value as TaskStatus,
          completedAt: op.value === 'DONE' ? nowIso : null,
        };
      } else if (op.kind === 'dueDate') {
        shown = { ...shown, dueDate: op.value };
      } else {
        shown = { ...shown, priority: op.value as TaskPriority };
      }
    }
    return shown;
  });
}

/**
 * The list with the service's answer to a change in place of the task it names; the same array
 * when the answer is not a task of the list.
 */
export function withServiceAnswer(tasks: Task[], answer: unknown): Task[] {
  if (!isRecord(answer) || typeof answer.id !== 'string') return tasks;
  const at = tasks.findIndex((t) => t.id === answer.id);
  if (at < 0) return tasks;
  const next = tasks.slice();
  next[at] = answer as unknown as Task;
  return next;
}

/**
 * True when the failure may pass by itself: no HTTP answer at all (a status that is not a
 * number), a server error, or 408, 425, 429 or 401. A time-out carries status 0: not retryable.
 */
export function isRetryable(failure: unknown): boolean {
  const status = isRecord(failure) ? failure.status : undefined;
  if (typeof status !== 'number' || Number.isNaN(status)) return true;
  return status >= 500 || status === 408 || status === 425 || status === 429 || status === 401;
}

/** Sends one op as the request it stands for; resolves with the service's answer. */
export async function sendOp(client: ServiceClient, op: QueuedOp): Promise<unknown> {
  if (op.kind === 'status') {
    return op.value === 'DONE' ? client.completeTask(op.taskId) : client.reopenTask(op.taskId);
  }
  if (op.kind === 'dueDate') return client.updateTask(op.taskId, { dueDate: op.value });
  return client.updateTask(op.taskId, op.value === null ? {} : { priority: op.value });
}

export interface ReplayOutcome {
  done: QueuedOp[];
  dropped: QueuedOp[];
  /** Ops that stay queued with a new attempt count. */
  retried: QueuedOp[];
}

/**
 * Sends the ops in order. A retryable failure below the attempt limit stops the replay (that op
 * and the rest wait for the next successful fetch); at the limit, or on any other failure, the op
 * is dropped and the replay goes on.
 */
export async function replayOps(
  ops: readonly QueuedOp[],
  send: (op: QueuedOp) => Promise<unknown>,
): Promise<ReplayOutcome> {
  const outcome: ReplayOutcome = { done: [], dropped: [], retried: [] };
  for (const op of ops) {
    try {
      await send(op);
      outcome.done.push(op);
    } catch (err) {
      if (!isRetryable(err)) {
        outcome.dropped.push(op);
        continue;
      }
      const attempts = (op.attempts ?? 0) + 1;
      if (attempts >= MAX_ATTEMPTS) {
        outcome.dropped.push({ ...op, attempts });
        continue;
      }
      outcome.retried.push({ ...op, attempts });
      break;
    }
  }
  return outcome;
}

/**
 * The queue after a replay: the queue as it stands now (ops queued meanwhile included) without
 * the ops that were done or dropped, the retried ones with their new counts.
 */
export function mergeAfterReplay(current: readonly QueuedOp[], outcome: ReplayOutcome): QueuedOp[] {
  const finished = [...outcome.done, ...outcome.dropped];
  return current
    .filter((op) => !finished.some((f) => sameOp(f, op)))
    .map((op) => outcome.retried.find((r) => sameOp(r, op)) ?? op);
}
