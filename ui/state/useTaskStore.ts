// The task store of the main window: the user's task list polled from the service and its local
// copy shown while the service cannot be reached, over the plain stores of `core/` that run the
// changes (`taskStore`) and queue them meanwhile (`taskQueue`). One store per signed-in session.

import {
  hashKey,
  keepPreviousData,
  replaceEqualDeep,
  useQuery,
  useQueryClient,
} from '@tanstack/react-query';
import { useCallback, useEffect, useMemo, useState, useSyncExternalStore } from 'react';
import { now as clockNow } from '../core/clock';
import { addDays } from '../core/dateKeys';
import { emptyGroups, groupTasks, openTotal, type GroupedTasks } from '../core/dueGrouping';
import { browserStorage, type KeyValueStorage } from '../core/localStore';
import { applyOps, sendOp, withServiceAnswer, type QueuedOp } from '../core/offlineQueue';
import { keys } from '../core/queryKeys';
import type { StoredToken, Task } from '../core/records';
import type { ServiceClient } from '../core/serviceClient';
import { classifyFailure, type AuthFailure } from '../core/session';
import { readTaskCache, taskCacheWriter } from '../core/taskCache';
import { createTaskQueue } from '../core/taskQueue';
import { createTaskStore, type TaskStore, type TaskLists } from '../core/taskStore';
import { useDayClock } from './useDayClock';

export const PAGE_SIZE_START = 200;
export const PAGE_SIZE_STEP = 200;
export const PAGE_SIZE_MAX = 1_000;
export const DEFAULT_REFRESH_MS = 60_000;
export const FETCH_RETRY_DELAY_MS = 400;
export const DONE_WINDOW_DAYS = 14;

export { JUST_ADDED_MS, type SnoozeWhen, type TaskDraft } from '../core/taskStore';

/** The list as a view sees it, with the plain store's changes. */
export interface TaskStoreView extends Pick<
  TaskStore,
  | 'setDone'
  | 'snooze'
  | 'setPriority'
  | 'editTask'
  | 'deleteTask'
  | 'addTask'
  | 'clearMutationError'
> {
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
  pendingCount: number;
  droppedOps: readonly QueuedOp[];
  dismissDroppedOps(): void;
  mutationError: string | null;
  client: ServiceClient;
}

export interface TaskStoreOptions {
  storage?: KeyValueStorage | null;
  now?: () => number;
}

/** Longest wait for a drawn frame; a window hidden to the tray draws none. */
export const DRAWN_WAIT_MS = 100;

/** Resolves once the next frame is drawn, or after `DRAWN_WAIT_MS` when no frame comes. */
export function afterNextFrame(): Promise<void> {
  return new Promise((resolve) => {
    const fallback = setTimeout(resolve, DRAWN_WAIT_MS);
    if (typeof requestAnimationFrame !== 'function') return;
    // A task queued from a frame's callback runs once that frame is painted.
    requestAnimationFrame(() =>
      setTimeout(() => {
        clearTimeout(fallback);
        resolve();
      }, 0),
    );
  });
}

/**
 * The fetched list with every task equal to one in the previous list kept as that object, so
 * rows of unchanged tasks are not drawn again. A list that differs from the previous one only in
 * one task (the service's answer put in place) is compared at that task alone.
 */
export function shareTasks(prev: unknown, next: unknown): unknown {
  if (!Array.isArray(prev) || !Array.isArray(next) || prev.length !== next.length) {
    return replaceEqualDeep(prev, next);
  }
  let changed = -1;
  for (let i = 0; i < next.length; i++) {
    if (prev[i] === next[i]) continue;
    if (changed >= 0) return replaceEqualDeep(prev, next);
    changed = i;
  }
  if (changed < 0) return prev;
  const task: unknown = replaceEqualDeep(prev[changed], next[changed]);
  if (task === prev[changed]) return prev;
  const shared: unknown[] = next.slice();
  shared[changed] = task;
  return shared;
}

/** The refresh interval: `pollSeconds` seconds when it is a positive number, else a minute. */
export function refreshInterval(pollSeconds: unknown): number {
  return typeof pollSeconds === 'number' && Number.isFinite(pollSeconds) && pollSeconds > 0
    ? pollSeconds * 1000
    : DEFAULT_REFRESH_MS;
}

export function useTaskStore(
  session: StoredToken,
  pollSeconds: unknown,
  client: ServiceClient,
  options: TaskStoreOptions = {},
): TaskStoreView {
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

  const changes = useMemo(() => {
    const lists: TaskLists = {
      showAnswer: (answer) => {
        queryClient.setQueriesData<Task[]>({ queryKey: keys.allTasks(orgId) }, (tasks) =>
          tasks ? withServiceAnswer(tasks, answer) : tasks,
        );
        return afterNextFrame();
      },
      refresh: () =>
        Promise.all([
          queryClient.invalidateQueries({ queryKey: keys.allTasks(orgId) }),
          queryClient.invalidateQueries({ queryKey: keys.allProjectTasks() }),
        ]),
      refreshSubtasks: () => queryClient.invalidateQueries({ queryKey: keys.allSubtasks() }),
    };
    return createTaskStore({ orgId, client, queue: queueStore, lists, now });
    // A store keeps the clock it was made with.
  }, [orgId, client, queueStore, queryClient]);
  useEffect(() => changes.start(), [changes]);
  const { mutatingId, mutationError, authFailure, justAddedIds } = useSyncExternalStore(
    changes.subscribe,
    changes.getState,
  );

  const writeCache = useMemo(() => taskCacheWriter(storage, orgId), [storage, orgId]);
  const listKey = keys.tasks(orgId, pageSize);
  const query = useQuery({
    queryKey: listKey,
    queryFn: async ({ signal }) => {
      const result = await client.listMyTasks({
        limit: pageSize,
        includeDoneSince: addDays(today, -DONE_WINDOW_DAYS),
      });
      // Shared here already, so a list equal to the one shown is that same array.
      const tasks = shareTasks(queryClient.getQueryData(listKey), result.tasks) as Task[];
      if (!signal.aborted && changes.alive()) writeCache(tasks, now());
      return tasks;
    },
    refetchInterval: refreshInterval(pollSeconds),
    refetchIntervalInBackground: true,
    refetchOnWindowFocus: true,
    retry: (failures, error) => failures < 1 && classifyFailure(error, orgId) === null,
    retryDelay: FETCH_RETRY_DELAY_MS,
    placeholderData: keepPreviousData,
    structuralSharing: shareTasks,
  });

  // A refetch of a list that never loaded puts the query back to pending; the store stays
  // failing (and offline with its cache) until a fetch succeeds. The fetch time is read only
  // after a failure: a poll that brings the same list then draws nothing again.
  const failing =
    query.isError || (query.errorUpdatedAt > 0 && query.errorUpdatedAt > query.dataUpdatedAt);
  useEffect(() => {
    if (query.isError) changes.setAuthFailure(classifyFailure(query.error, orgId));
  }, [query.isError, query.error, query.errorUpdatedAt, orgId, changes]);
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
  changes.setConditions(offline, today);

  const list = useMemo(() => {
    const base = query.data ?? (failing ? cache?.tasks : undefined) ?? [];
    // Queued choices show until they reached the service, online too while replay sends them.
    return queue.length > 0 ? applyOps(base, queue, new Date(now()).toISOString()) : base;
  }, [query.data, failing, cache, queue]);

  const grouped = useMemo(
    () => (list.length === 0 ? emptyGroups<Task>() : groupTasks(list, today)),
    [list, today],
  );

  // Replay after each successful fetch while ops wait; followed in the query cache rather than
  // through the fetch time, which would draw the window again at every poll.
  const listHash = hashKey(listKey);
  useEffect(
    () =>
      queryClient.getQueryCache().subscribe((event) => {
        if (
          event.type === 'updated' &&
          event.action.type === 'success' &&
          !event.action.manual &&
          event.query.queryHash === listHash
        ) {
          void queueStore.fetchSucceeded();
        }
      }),
    [queryClient, queueStore, listHash],
  );

  // The observer's own `refetch` is one function for the observer's life; `query` is not.
  const refetchQuery = query.refetch;
  const refetch = useCallback(() => {
    changes.setAuthFailure(null);
    void refetchQuery();
  }, [changes, refetchQuery]);

  const loadMore = useCallback(
    () => setPageSize((size) => Math.min(PAGE_SIZE_MAX, size + PAGE_SIZE_STEP)),
    [],
  );
  const dismissDroppedOps = useCallback(() => queueStore.dismissDropped(), [queueStore]);

  const shownCount = query.isPlaceholderData ? 0 : (query.data?.length ?? 0);
  const loading = query.isLoading && list.length === 0;
  const hasMore = shownCount >= pageSize && pageSize < PAGE_SIZE_MAX;
  const loadingMore = query.isPlaceholderData && query.isFetching;
  const pendingCount = queue.length;
  // One object while none of its values changed: a refetch that brings the same list, or a
  // render of the window for its own reasons, draws none of the views that read the store.
  return useMemo(
    () => ({
      grouped,
      openTotal: openTotal(grouped),
      loading,
      hasMore,
      loadingMore,
      loadMore,
      justAddedIds: justAddedIds as string[],
      offline,
      offlineSince,
      failed: failing,
      authFailure,
      mutatingId,
      refetch,
      setDone: changes.setDone,
      snooze: changes.snooze,
      setPriority: changes.setPriority,
      editTask: changes.editTask,
      deleteTask: changes.deleteTask,
      addTask: changes.addTask,
      pendingCount,
      droppedOps,
      dismissDroppedOps,
      mutationError,
      clearMutationError: changes.clearMutationError,
      client,
    }),
    [
      grouped,
      loading,
      hasMore,
      loadingMore,
      loadMore,
      justAddedIds,
      offline,
      offlineSince,
      failing,
      authFailure,
      mutatingId,
      refetch,
      changes,
      pendingCount,
      droppedOps,
      dismissDroppedOps,
      mutationError,
      client,
    ],
  );
}
