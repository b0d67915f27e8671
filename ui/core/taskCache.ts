// The copy of the last task list received, per workspace, shown while the service cannot be
// reached.

import { isRecord } from './json';
import { readItem, readJson, removeItem, writeItem, type KeyValueStorage } from './localStore';
import { normalizeTask, type Task } from './records';

export interface TaskCache {
  tasks: Task[];
  /** Milliseconds since the epoch of the fetch, or null when the record has none. */
  fetchedAt: number | null;
}

export const cacheKey = (orgId: string) => `brevora.taskCache.${orgId}`;
/** A later fetch time than the record's, written when a refetch brought the same list. */
export const cacheStampKey = (orgId: string) => `brevora.taskCache.${orgId}.fetchedAt`;

const validTime = (value: unknown): number | null =>
  typeof value === 'number' && Number.isFinite(value) ? value : null;

/** The cache, or null when absent, unparsable or without a task list. */
export function readTaskCache(storage: KeyValueStorage | null, orgId: string): TaskCache | null {
  const stored = readJson(storage, cacheKey(orgId));
  if (!isRecord(stored) || !Array.isArray(stored.tasks)) return null;
  const recorded = validTime(stored.fetchedAt);
  const stamped = validTime(readJson(storage, cacheStampKey(orgId)));
  const fetchedAt =
    recorded !== null && stamped !== null ? Math.max(recorded, stamped) : (recorded ?? stamped);
  // Storage is shared with every page and may hold anything: each entry is normalised again,
  // and one that is not a task record with an id is left out.
  const tasks = stored.tasks
    .filter(isRecord)
    .map(normalizeTask)
    .filter((task) => task.id !== '');
  return { tasks, fetchedAt };
}

export function writeTaskCache(
  storage: KeyValueStorage | null,
  orgId: string,
  tasks: readonly Task[],
  fetchedAt: number,
): void {
  const tasksJson = JSON.stringify(tasks);
  const stored = readItem(storage, cacheKey(orgId));
  // A refresh that brought the same list rewrites only its time, not the whole list (some
  // hundred kilobytes with a long list, every few minutes all day).
  if (stored?.startsWith(`{"tasks":${tasksJson},"fetchedAt":`)) {
    writeItem(storage, cacheStampKey(orgId), String(fetchedAt));
    return;
  }
  // The list's text is made once: a thousand tasks take a few hundred kilobytes.
  writeItem(
    storage,
    cacheKey(orgId),
    `{"tasks":${tasksJson},"fetchedAt":${JSON.stringify(fetchedAt)}}`,
  );
  removeItem(storage, cacheStampKey(orgId));
}

/**
 * `writeTaskCache` for one workspace that remembers the list it wrote last: handed that same
 * array again (a refetch whose tasks all equal the ones before keeps the array), it moves only
 * the fetch time, without turning a thousand tasks into text to find out.
 */
export function taskCacheWriter(
  storage: KeyValueStorage | null,
  orgId: string,
): (tasks: readonly Task[], fetchedAt: number) => void {
  let written: readonly Task[] | null = null;
  return (tasks, fetchedAt) => {
    // The record may have been cleared meanwhile (the workspace was cleared).
    if (tasks === written && readItem(storage, cacheKey(orgId)) !== null) {
      writeItem(storage, cacheStampKey(orgId), String(fetchedAt));
      return;
    }
    writeTaskCache(storage, orgId, tasks, fetchedAt);
    written = tasks;
  };
}
