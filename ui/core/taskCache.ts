// The copy of the last task list received, per workspace, shown while the service cannot be
// reached.

import { isRecord } from './json';
import { readJson, writeItem, type KeyValueStorage } from './localStore';
import { normalizeTask, type Task } from './records';

export interface TaskCache {
  tasks: Task[];
  /** Milliseconds since the epoch of the fetch, or null when the record has none. */
  fetchedAt: number | null;
}

export const cacheKey = (orgId: string) => `brevora.taskCache.${orgId}`;

/** The cache, or null when absent, unparsable or without a task list. */
export function readTaskCache(storage: KeyValueStorage | null, orgId: string): TaskCache | null {
  const stored = readJson(storage, cacheKey(orgId));
  if (!isRecord(stored) || !Array.isArray(stored.tasks)) return null;
  const fetchedAt =
    typeof stored.fetchedAt === 'number' && Number.isFinite(stored.fetchedAt)
      ? stored.fetchedAt
      : null;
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
  writeItem(storage, cacheKey(orgId), JSON.stringify({ tasks, fetchedAt }));
}
