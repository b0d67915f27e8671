// The task store's changes apart from any view framework: one store per signed-in workspace.
// It runs each change of a task (done, snooze, priority, edit, delete) through the queue of
// quick changes, keeps the loaded lists in step with the service's answers, and creates tasks.
// The list itself (fetching, paging, the offline copy) stays with whoever shows it, behind
// `TaskLists`.

import { addDays } from './dateKeys';
import { sendOp, type QueuedOp } from './offlineQueue';
import type { Task, TaskPriority } from './records';
import type { ServiceClient, TaskChanges } from './serviceClient';
import { failureMessage } from './serviceError';
import { classifyFailure, onWorkspaceCleared, type AuthFailure } from './session';
import type { TaskQueue } from './taskQueue';

/** How long a created task stays marked as just added. */
export const JUST_ADDED_MS = 300_000;

export type SnoozeWhen = 'today' | 'tomorrow' | 'nextWeek' | { date: string };

export interface TaskDraft {
  projectId: string;
  title: string;
  description?: string | null;
  dueDate?: string | null;
  priority?: TaskPriority | null;
}

/** The due date a snooze choice stands for. */
export function snoozeDate(when: SnoozeWhen, today: string): string {
  if (when === 'today') return today;
  if (when === 'tomorrow') return addDays(today, 1);
  if (when === 'nextWeek') return addDays(today, 7);
  return when.date;
}

/** The queue form of an edit: only a change of the due date alone has one. */
export function editOp(taskId: string, changes: TaskChanges, at: number): QueuedOp | null {
  const fields = Object.keys(changes);
  if (fields.length !== 1 || fields[0] !== 'dueDate') return null;
  return { taskId, kind: 'dueDate', value: changes.dueDate || null, at };
}

/** The loaded task lists the store keeps in step with its changes. */
export interface TaskLists {
  /**
   * Puts the service's answer to a change in place of the task it names in the user's list;
   * resolves once the list shows it.
   */
  showAnswer(answer: unknown): Promise<void> | void;
  /** Marks the user's task list and every project's list stale. */
  refresh(): Promise<unknown>;
  /** Marks every subtask list stale. */
  refreshSubtasks(): Promise<unknown>;
}

export interface TaskStoreState {
  /** The task whose latest change is on its way. */
  mutatingId: string | null;
  mutationError: string | null;
  authFailure: AuthFailure | null;
  /** Tasks created here in the last `JUST_ADDED_MS`, newest first. */
  justAddedIds: readonly string[];
}

export interface TaskStoreDeps {
  orgId: string;
  client: ServiceClient;
  queue: TaskQueue;
  lists: TaskLists;
  now(): number;
}

export interface TaskStore {
  getState(): TaskStoreState;
  subscribe(listener: () => void): () => void;
  /** What the view knows: whether the list is the offline copy, and today's date key. */
  setConditions(offline: boolean, today: string): void;
  /** Each change resolves true when it was sent or queued, false when it failed. */
  setDone(task: Task, done: boolean): Promise<boolean>;
  snooze(task: Task, when: SnoozeWhen): Promise<boolean>;
  setPriority(task: Task, priority: TaskPriority): Promise<boolean>;
  editTask(taskId: string, changes: TaskChanges): Promise<boolean>;
  deleteTask(task: Task): Promise<boolean>;
  addTask(draft: TaskDraft): Promise<Task>;
  /** A fetch of the list failed (or, with null, is tried again): the session's standing. */
  setAuthFailure(failure: AuthFailure | null): void;
  clearMutationError(): void;
  /** False once the workspace was cleared or the store stopped: late results write nothing. */
  alive(): boolean;
  /** Starts following the clearing of the workspace; returns the function that stops it. */
  start(): () => void;
}

export function createTaskStore(deps: TaskStoreDeps): TaskStore {
  const { orgId, client, queue, lists, now } = deps;
  let state: TaskStoreState = {
    mutatingId: null,
    mutationError: null,
    authFailure: null,
    justAddedIds: [],
  };
  const listeners = new Set<() => void>();
  const set = (next: Partial<TaskStoreState>) => {
    state = { ...state, ...next };
    for (const listener of listeners) listener();
  };
  let offline = false;
  let today = '';
  let alive = true;
  let changeSeq = 0;
  const timers = new Set<ReturnType<typeof setTimeout>>();

  const runChange = async (
    taskId: string,
    op: QueuedOp | null,
    request: () => Promise<unknown>,
  ): Promise<boolean> => {
    // Offline, a change with a queue form waits in the queue; one without is tried anyway.
    if (offline && op) {
      queue.queueOnly(op);
      return true;
    }
    const seq = ++changeSeq;
    set({ mutatingId: taskId });
    try {
      let answer: unknown;
      const result = await queue.change(op, async () => {
        answer = await request();
      });
      if (result.outcome === 'sent') {
        // The service's answer shows at once; refetching a long list takes far longer, and its
        // request is built only once the answer is drawn so it does not hold the answer back.
        await lists.showAnswer(answer);
        await Promise.all([lists.refresh(), lists.refreshSubtasks()]);
        return true;
      }
      if (result.failure !== undefined) {
        const auth = classifyFailure(result.failure, orgId);
        if (auth) set({ authFailure: auth });
      }
      if (result.outcome === 'queued') return true;
      set({ mutationError: failureMessage(result.failure, 'save that change') });
      return false;
    } finally {
      if (seq === changeSeq) set({ mutatingId: null });
    }
  };

  // A quick change is sent as the request its queue form stands for, queued or not.
  const runOp = (op: QueuedOp) => runChange(op.taskId, op, () => sendOp(client, op));

  const markJustAdded = (id: string) => {
    set({ justAddedIds: [id, ...state.justAddedIds.filter((x) => x !== id)] });
    const timer = setTimeout(() => {
      timers.delete(timer);
      set({ justAddedIds: state.justAddedIds.filter((x) => x !== id) });
    }, JUST_ADDED_MS);
    timers.add(timer);
  };

  return {
    getState: () => state,
    subscribe(listener) {
      listeners.add(listener);
      return () => listeners.delete(listener);
    },
    setConditions(isOffline, day) {
      offline = isOffline;
      today = day;
    },
    setDone: (task, done) =>
      runOp({ taskId: task.id, kind: 'status', value: done ? 'DONE' : 'IN_PROGRESS', at: now() }),
    snooze: (task, when) =>
      runOp({ taskId: task.id, kind: 'dueDate', value: snoozeDate(when, today), at: now() }),
    setPriority: (task, priority) =>
      runOp({ taskId: task.id, kind: 'priority', value: priority, at: now() }),
    editTask(taskId, changes) {
      const op = editOp(taskId, changes, now());
      if (op) return runOp(op);
      return runChange(taskId, null, () => client.updateTask(taskId, changes));
    },
    deleteTask: (task) => runChange(task.id, null, () => client.deleteTask(task.id)),
    async addTask(draft) {
      const created = await client.createTask({
        projectId: draft.projectId,
        title: draft.title,
        description: draft.description,
        dueDate: draft.dueDate,
        priority: draft.priority,
      });
      if (created.id && alive) markJustAdded(created.id);
      await lists.refresh();
      return created;
    },
    setAuthFailure: (failure) => {
      if (failure !== state.authFailure) set({ authFailure: failure });
    },
    clearMutationError: () => set({ mutationError: null }),
    alive: () => alive,
    start() {
      alive = true;
      const stop = onWorkspaceCleared((cleared) => {
        if (cleared === orgId) alive = false;
      });
      return () => {
        alive = false;
        stop();
        for (const timer of timers) clearTimeout(timer);
        timers.clear();
      };
    },
  };
}
