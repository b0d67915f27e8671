// The queue of quick task changes and its replay, apart from any view framework: one store per
// signed-in workspace. It keeps the user's changes of one task and kind in the order they were
// made: while a replay runs, or a change of the same task and kind is queued or on its way, a
// new change joins the queue instead of racing the older one to the service.

import type { KeyValueStorage } from './localStore';
import {
  enqueue,
  isRetryable,
  mergeAfterReplay,
  readQueue,
  replayOps,
  writeQueue,
  type QueuedOp,
} from './offlineQueue';
import { onWorkspaceCleared } from './session';

export interface TaskQueueState {
  queue: readonly QueuedOp[];
  /** Ops replay gave up on since the last dismissal. */
  dropped: readonly QueuedOp[];
  replaying: boolean;
}

export type ChangeResult =
  | { outcome: 'sent' }
  /** Queued; `failure` is the retryable failure of the attempt, if one was made. */
  | { outcome: 'queued'; failure?: unknown }
  | { outcome: 'failed'; failure: unknown };

export interface TaskQueueDeps {
  orgId: string;
  storage: KeyValueStorage | null;
  /** Sends one op as the request it stands for. */
  send(op: QueuedOp): Promise<unknown>;
  /** After a replay that brought at least one op to the service. */
  onSent?(): void;
}

export interface TaskQueue {
  getState(): TaskQueueState;
  subscribe(listener: () => void): () => void;
  /** Queues the op without sending it (the service is out of reach). */
  queueOnly(op: QueuedOp): void;
  /**
   * Runs an online change: sent at once unless its op must wait behind another of the same task
   * and kind; queued when it fails for a reason that may pass.
   */
  change(op: QueuedOp | null, request: () => Promise<unknown>): Promise<ChangeResult>;
  /** A fetch of the list succeeded: the queue may be replayed. */
  fetchSucceeded(): Promise<void>;
  /** A fetch failed: nothing is replayed until one succeeds again. */
  fetchFailed(): void;
  dismissDropped(): void;
  /**
   * Starts writing to storage and following the clearing of the workspace; returns the function
   * that stops both (the store went away: late results change nothing).
   */
  start(): () => void;
}

const keyOf = (op: Pick<QueuedOp, 'taskId' | 'kind'>) => `${op.kind}\u0000${op.taskId}`;
const sameOp = (a: QueuedOp, b: QueuedOp) =>
  a.taskId === b.taskId && a.kind === b.kind && a.at === b.at;

export function createTaskQueue(deps: TaskQueueDeps): TaskQueue {
  let state: TaskQueueState = {
    queue: readQueue(deps.storage, deps.orgId),
    dropped: [],
    replaying: false,
  };
  const listeners = new Set<() => void>();
  // Online changes on their way, by task and kind: a queued op of the same key waits for them.
  const inFlight = new Map<string, Promise<unknown>>();
  // Replay runs only after a successful fetch, and not again after a retryable failure until
  // the next one.
  let mayReplay = false;
  let alive = true;

  const set = (next: Partial<TaskQueueState>) => {
    if (!alive) return;
    const queueChanged = next.queue !== undefined && next.queue !== state.queue;
    state = { ...state, ...next };
    if (queueChanged) writeQueue(deps.storage, deps.orgId, state.queue);
    for (const listener of [...listeners]) listener();
  };

  const hasKey = (key: string) => state.queue.some((q) => keyOf(q) === key);

  async function replay(): Promise<void> {
    if (!alive || state.replaying || !mayReplay || state.queue.length === 0) return;
    set({ replaying: true });
    let sent = 0;
    try {
      // Ops queued while a pass runs are sent by the next pass, after the ones before them.
      for (let pass = new Set<QueuedOp>(); alive && mayReplay;) {
        const ops = state.queue.filter((op) => !pass.has(op));
        if (ops.length === 0) break;
        for (const op of ops) pass.add(op);
        const outcome = await replayOps(ops, async (op) => {
          // A newer choice replaced this op meanwhile: it is not sent at all.
          if (!state.queue.some((q) => sameOp(q, op))) return;
          await inFlight.get(keyOf(op));
          await deps.send(op);
          sent += 1;
        });
        if (!alive) return;
        set({
          queue: mergeAfterReplay(state.queue, outcome),
          ...(outcome.dropped.length > 0
            ? { dropped: [...state.dropped, ...outcome.dropped] }
            : {}),
        });
        if (outcome.retried.length > 0) mayReplay = false;
      }
    } finally {
      set({ replaying: false });
    }
    if (sent > 0 && alive) deps.onSent?.();
  }

  return {
    getState: () => state,
    subscribe(listener) {
      listeners.add(listener);
      return () => listeners.delete(listener);
    },

    queueOnly(op) {
      set({ queue: enqueue(state.queue, op) });
    },

    async change(op, request) {
      if (!op) {
        try {
          await request();
          return { outcome: 'sent' };
        } catch (failure) {
          return { outcome: 'failed', failure };
        }
      }
      const key = keyOf(op);
      if (state.replaying || hasKey(key) || inFlight.has(key)) {
        set({ queue: enqueue(state.queue, op) });
        return { outcome: 'queued' };
      }
      const running = (async () => request())();
      const settled = running.then(
        () => undefined,
        () => undefined,
      );
      inFlight.set(key, settled);
      try {
        await running;
        return { outcome: 'sent' };
      } catch (failure) {
        if (!isRetryable(failure)) return { outcome: 'failed', failure };
        // A change that joined the queue meanwhile is newer and replaces this one.
        if (!hasKey(key)) set({ queue: enqueue(state.queue, op) });
        return { outcome: 'queued', failure };
      } finally {
        inFlight.delete(key);
        // What joined the queue behind this change goes now, unless the service is out of reach.
        if (hasKey(key)) void replay();
      }
    },

    async fetchSucceeded() {
      mayReplay = true;
      await replay();
    },

    fetchFailed() {
      mayReplay = false;
    },

    dismissDropped() {
      if (state.dropped.length > 0) set({ dropped: [] });
    },

    start() {
      alive = true;
      const stopCleared = onWorkspaceCleared((orgId) => {
        if (orgId === deps.orgId) alive = false;
      });
      return () => {
        alive = false;
        stopCleared();
      };
    },
  };
}
