// The task store of the main window: the user's task list polled from the service, its local
// copy shown while the service cannot be reached, the queue of quick changes made meanwhile and
// their replay, the change runner, and task creation. One store per signed-in session.

import { keepPreviousData, useQuery, useQueryClient } from '@tanstack/react-query';
import { useCallback, useEffect, useMemo, useRef, useState, useSyncExternalStore } from 'react';
import { now as clockNow } from '../core/clock';
import { addDays } from '../core/dateKeys';
import { emptyGroups, groupTasks, openTotal, type GroupedTasks } from '../core/dueGrouping';
import { browserStorage, type KeyValueStorage } from '../core/localStore';
import { applyOps, sendOp, withServiceAnswer, type QueuedOp } from '../core/offlineQueue';
import { keys } from '../core/queryKeys';
import type { StoredToken, Task, TaskPriority } from '../core/records';
import type { ServiceClient, TaskChanges } from '../core/serviceClient';
import { failureMessage } from '../core/serviceError';
import { classifyFailure, onWorkspaceCleared, type AuthFailure } from '../core/session';
import { readTaskCache, writeTaskCache } from '../core/taskCache';
import { createTaskQueue } from '../core/taskQueue';
import { useDayClock } from './useDayClock';

export const PAGE_SIZE_START = 200;
export const PAGE_SIZE_STEP = 200;
export const PAGE_SIZE_MAX = 1_000;
export const DEFAULT_REFRESH_MS = 60_000;
export const FETCH_RETRY_DELAY_MS = 400;
export const JUST_ADDED_MS = 300_000;
export const DONE_WINDOW_DAYS = 14;

export type SnoozeWhen = 'today' | 'tomorrow' | 'nextWeek' | { date: string };

export interface TaskDraft {
  projectId: string;
  title: string;
  description?: string | null;
  dueDate?: string | null;
  priority?: TaskPriority | null;
}

export interface TaskStore {
  grouped: GroupedTasks<Task>;
  openTotal: number;
  loading: boolean;
  hasMore: boolean;
  loadingMore: boolean;
  loadMore(): void;
  justAddedIds: string[];
  offline: boolean;
  offlineSince: number | null;
  failed: boolean;
  authFailure: AuthFailure | null;
  mutatingId: string | null;
  refetch(): void;
  /** Each change resolves true when it was sent or queued, false when it failed. */
  setDone(task: Task, done: boolean): Promise<boolean>;
  snooze(task: Task, when: SnoozeWhen): Promise<boolean>;
  setPriority(task: Task, priority: TaskPriority): Promise<boolean>;
  editTask(taskId: string, changes: TaskChanges): Promise<boolean>;
  deleteTask(task: Task): Promise<boolean>;
  addTask(draft: TaskDraft): Promise<Task>;
  pendingCount: number;
  droppedOps: readonly QueuedOp[];
  dismissDroppedOps(): void;
  mutationError: string | null;
  clearMutationError(): void;
  client: ServiceClient;
}

export interface TaskStoreOptions {
  storage?: KeyValueStorage | null;
  now?: () => number;
}

/** The refresh interval: `pollSeconds` seconds when it is a positive number, else a minute. */
export function refreshInterval(pollSeconds: unknown): number {
  return typeof pollSeconds === 'number' && Number.isFinite(pollSeconds) && pollSeconds > 0
    ? pollSeconds * 1000
    : DEFAULT_REFRESH_MS;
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

export function useTaskStore(
  session: StoredToken,
  pollSeconds: unknown,
  client: ServiceClient,
  options: TaskStoreOptions = {},
): TaskStore {
  const storage = options.storage === undefined ? browserStorage() : options.storage;
  const now = options.now ?? clockNow;
  const orgId = session.org_id;
  const queryClient = useQueryClient();
  const today = useDayClock();

  const [pageSize, setPageSize] = useState(PAGE_SIZE_START);
  const queueStore = useMemo(
    () =>
      createTaskQueue({
        orgId,
        storage,
        send: (op) => sendOp(client, op),
        onSent: () => void queryClient.invalidateQueries({ queryKey: keys.allTasks(orgId) }),
      }),
    [orgId, storage, client, queryClient],
  );
  useEffect(() => queueStore.start(), [queueStore]);
  const { queue, dropped: droppedOps } = useSyncExternalStore(
    queueStore.subscribe,
    queueStore.getState,
  );
  const [mutationError, setMutationError] = useState<string | null>(null);
  const [mutatingId, setMutatingId] = useState<string | null>(null);
  const [authFailure, setAuthFailure] = useState<AuthFailure | null>(null);
  const [justAddedIds, setJustAddedIds] = useState<string[]>([]);
  // False once the store's workspace was cleared or the store went away: late results of
  // requests still running then write nothing back to storage.
  const alive = useRef(true);
  const changeSeq = useRef(0);
  const timers = useRef(new Set<ReturnType<typeof setTimeout>>());

  useEffect(() => {
    alive.current = true;
    const stop = onWorkspaceCleared((cleared) => {
      if (cleared === orgId) alive.current = false;
    });
    const pending = timers.current;
    return () => {
      alive.current = false;
      stop();
      for (const timer of pending) clearTimeout(timer);
      pending.clear();
    };
  }, [orgId]);

  const query = useQuery({
    queryKey: keys.tasks(orgId, pageSize),
    queryFn: async ({ signal }) => {
      const result = await client.listMyTasks({
        limit: pageSize,
        includeDoneSince: addDays(today, -DONE_WINDOW_DAYS),
      });
      if (!signal.aborted && alive.current) {
        writeTaskCache(storage, orgId, result.tasks, now());
      }
      return result.tasks;
    },
    refetchInterval: refreshInterval(pollSeconds),
    refetchIntervalInBackground: true,
    refetchOnWindowFocus: true,
    retry: (failures, error) => failures < 1 && classifyFailure(error, orgId) === null,
    retryDelay: FETCH_RETRY_DELAY_MS,
    placeholderData: keepPreviousData,
  });

  // A refetch of a list that never loaded puts the query back to pending; the store stays
  // failing (and offline with its cache) until a fetch succeeds.
  const failing = query.isError || query.errorUpdatedAt > query.dataUpdatedAt;
  useEffect(() => {
    if (query.isError) setAuthFailure(classifyFailure(query.error, orgId));
  }, [query.isError, query.error, query.errorUpdatedAt, orgId]);
  useEffect(() => {
    if (failing) queueStore.fetchFailed();
  }, [failing, query.errorUpdatedAt, queueStore]);

  // The cached copy is read only while the fetch is failing.
  const cache = useMemo(
    () => (failing ? readTaskCache(storage, orgId) : null),
    [failing, query.errorUpdatedAt, storage, orgId],
  );
  const offline = failing && cache !== null;
  const offlineSince = offline ? (cache?.fetchedAt ?? null) : null;

  const list = useMemo(() => {
    const base = query.data ?? (failing ? cache?.tasks : undefined) ?? [];
    // Queued choices show until they reached the service, online too while replay sends them.
    return queue.length > 0 ? applyOps(base, queue, new Date(now()).toISOString()) : base;
  }, [query.data, failing, cache, queue]);

  const grouped = useMemo(
    () => (list.length === 0 ? emptyGroups<Task>() : groupTasks(list, today)),
    [list, today],
  );

  const invalidateTaskLists = useCallback(
    () =>
      Promise.all([
        queryClient.invalidateQueries({ queryKey: keys.allTasks(orgId) }),
        queryClient.invalidateQueries({ queryKey: ['project-tasks'] }),
      ]),
    [queryClient, orgId],
  );

  // Replay after each successful fetch while ops wait.
  useEffect(() => {
    if (query.isSuccess && !query.isPlaceholderData && query.dataUpdatedAt > 0) {
      void queueStore.fetchSucceeded();
    }
  }, [query.isSuccess, query.isPlaceholderData, query.dataUpdatedAt, queueStore]);

  const runChange = useCallback(
    async (taskId: string, send: () => Promise<unknown>, op: QueuedOp | null): Promise<boolean> => {
      const seq = ++changeSeq.current;
      setMutatingId(taskId);
      try {
        let answer: unknown;
        const result = await queueStore.change(op, async () => {
          answer = await send();
        });
        if (result.outcome === 'sent') {
          // The service's answer shows at once; refetching a long list takes far longer.
          queryClient.setQueriesData<Task[]>({ queryKey: keys.allTasks(orgId) }, (tasks) =>
            tasks ? withServiceAnswer(tasks, answer) : tasks,
          );
          await Promise.all([
            invalidateTaskLists(),
            queryClient.invalidateQueries({ queryKey: ['subtasks'] }),
          ]);
          return true;
        }
        if (result.failure !== undefined) {
          const auth = classifyFailure(result.failure, orgId);
          if (auth) setAuthFailure(auth);
        }
        if (result.outcome === 'queued') return true;
        setMutationError(failureMessage(result.failure, 'save that change'));
        return false;
      } finally {
        if (seq === changeSeq.current) setMutatingId(null);
      }
    },
    [queueStore, invalidateTaskLists, queryClient, orgId],
  );

  const queueOnly = useCallback(
    (op: QueuedOp) => {
      queueStore.queueOnly(op);
      return Promise.resolve(true);
    },
    [queueStore],
  );

  const setDone = useCallback(
    (task: Task, done: boolean) => {
      const op: QueuedOp = {
        taskId: task.id,
        kind: 'status',
        value: done ? 'DONE' : 'IN_PROGRESS',
        at: now(),
      };
      if (offline) return queueOnly(op);
      return runChange(
        task.id,
        () => (done ? client.completeTask(task.id) : client.reopenTask(task.id)),
        op,
      );
    },
    [offline, queueOnly, runChange, client],
  );

  const snooze = useCallback(
    (task: Task, when: SnoozeWhen) => {
      const dueDate = snoozeDate(when, today);
      const op: QueuedOp = { taskId: task.id, kind: 'dueDate', value: dueDate, at: now() };
      if (offline) return queueOnly(op);
      return runChange(task.id, () => client.updateTask(task.id, { dueDate }), op);
    },
    [offline, queueOnly, runChange, client, today],
  );

  const setPriority = useCallback(
    (task: Task, priority: TaskPriority) => {
      const op: QueuedOp = { taskId: task.id, kind: 'priority', value: priority, at: now() };
      if (offline) return queueOnly(op);
      return runChange(task.id, () => client.updateTask(task.id, { priority }), op);
    },
    [offline, queueOnly, runChange, client],
  );

  const editTask = useCallback(
    (taskId: string, changes: TaskChanges) => {
      const op = editOp(taskId, changes, now());
      if (offline && op) return queueOnly(op);
      return runChange(taskId, () => client.updateTask(taskId, changes), op);
    },
    [offline, queueOnly, runChange, client],
  );

  const deleteTask = useCallback(
    (task: Task) => runChange(task.id, () => client.deleteTask(task.id), null),
    [runChange, client],
  );

  const addTask = useCallback(
    async (draft: TaskDraft): Promise<Task> => {
      const created = await client.createTask({
        projectId: draft.projectId,
        title: draft.title,
        description: draft.description,
        dueDate: draft.dueDate,
        priority: draft.priority,
      });
      if (created.id && alive.current) {
        const id = created.id;
        setJustAddedIds((ids) => [id, ...ids.filter((x) => x !== id)]);
        const timer = setTimeout(() => {
          timers.current.delete(timer);
          setJustAddedIds((ids) => ids.filter((x) => x !== id));
        }, JUST_ADDED_MS);
        timers.current.add(timer);
      }
      await invalidateTaskLists();
      return created;
    },
    [client, invalidateTaskLists],
  );

  const refetch = useCallback(() => {
    setAuthFailure(null);
    void query.refetch();
  }, [query]);

  const loadMore = useCallback(
    () => setPageSize((size) => Math.min(PAGE_SIZE_MAX, size + PAGE_SIZE_STEP)),
    [],
  );

  const shownCount = query.isPlaceholderData ? 0 : (query.data?.length ?? 0);
  return {
    grouped,
    openTotal: openTotal(grouped),
    loading: query.isLoading && list.length === 0,
    hasMore: shownCount >= pageSize && pageSize < PAGE_SIZE_MAX,
    loadingMore: query.isPlaceholderData && query.isFetching,
    loadMore,
    justAddedIds,
    offline,
    offlineSince,
    failed: failing,
    authFailure,
    mutatingId,
    refetch,
    setDone,
    snooze,
    setPriority,
    editTask,
    deleteTask,
    addTask,
    pendingCount: queue.length,
    droppedOps,
    dismissDroppedOps: useCallback(() => queueStore.dismissDropped(), [queueStore]),
    mutationError,
    clearMutationError: useCallback(() => setMutationError(null), []),
    client,
  };
}
