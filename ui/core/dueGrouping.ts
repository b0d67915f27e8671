// Six due-date buckets, each in a fixed order. A pure function of the tasks and today's key.

import { addDays } from './dateKeys';
import type { TaskPriority, TaskStatus } from './enums';

type GroupableTask = {
  status: TaskStatus | string;
  priority: TaskPriority | string;
  dueDate: string | null;
  completedAt: string | null;
};

export interface GroupedTasks<T extends GroupableTask = GroupableTask> {
  overdue: T[];
  today: T[];
  thisWeek: T[];
  later: T[];
  noDate: T[];
  completed: T[];
}

export const OPEN_BUCKETS = ['overdue', 'today', 'thisWeek', 'later', 'noDate'] as const;
export const BUCKETS = [...OPEN_BUCKETS, 'completed'] as const;
export type Bucket = (typeof BUCKETS)[number];

const PRIORITY_ORDER: Readonly<Record<string, number>> = {
  CRITICAL: 0,
  HIGH: 1,
  MEDIUM: 2,
  LOW: 3,
};
// A priority outside the enumeration sorts with MEDIUM, which is what it normalises to.
const priorityRank = (p: string) => PRIORITY_ORDER[p] ?? 2;

const byDueThenPriority = (a: GroupableTask, b: GroupableTask): number => {
  const da = a.dueDate ? a.dueDate.slice(0, 10) : null;
  const db = b.dueDate ? b.dueDate.slice(0, 10) : null;
  if (da !== db) {
    if (da === null) return 1;
    if (db === null) return -1;
    return da < db ? -1 : 1;
  }
  return priorityRank(a.priority) - priorityRank(b.priority);
};

const byPriority = (a: GroupableTask, b: GroupableTask) =>
  priorityRank(a.priority) - priorityRank(b.priority);

const byCompletedDescending = (a: GroupableTask, b: GroupableTask): number => {
  const ca = a.completedAt || null;
  const cb = b.completedAt || null;
  if (ca === cb) return 0;
  if (ca === null) return 1;
  if (cb === null) return -1;
  return ca < cb ? 1 : -1;
};

export function emptyGroups<T extends GroupableTask>(): GroupedTasks<T> {
  return { overdue: [], today: [], thisWeek: [], later: [], noDate: [], completed: [] };
}

/** Groups tasks (in the order the service returned them) against today's local date key. */
export function groupTasks<T extends GroupableTask>(
  tasks: readonly T[],
  today: string,
): GroupedTasks<T> {
  const groups = emptyGroups<T>();
  const weekEnd = addDays(today, 7);
  for (const task of tasks) {
    if (task.status === 'DONE') groups.completed.push(task);
    else if (!task.dueDate) groups.noDate.push(task);
    else {
      const due = task.dueDate.slice(0, 10);
      if (due < today) groups.overdue.push(task);
      else if (due === today) groups.today.push(task);
      else if (due <= weekEnd) groups.thisWeek.push(task);
      else groups.later.push(task);
    }
  }
  // Array.prototype.sort is stable, so ties keep the service's order.
  groups.overdue.sort(byDueThenPriority);
  groups.today.sort(byDueThenPriority);
  groups.thisWeek.sort(byDueThenPriority);
  groups.later.sort(byDueThenPriority);
  groups.noDate.sort(byPriority);
  groups.completed.sort(byCompletedDescending);
  return groups;
}

/** The number of tasks in the five open buckets; completed tasks never count. */
export function openTotal(grouped: GroupedTasks<GroupableTask>): number {
  let n = 0;
  for (const bucket of OPEN_BUCKETS) n += grouped[bucket].length;
  return n;
}
