// The task list's rules: search, the My Day set, the lists a view shows, the keyboard order and
// the texts built from counts. Pure functions over grouped tasks; today and pins are inputs.

import { formatShortDate } from './dateKeys';
import { BUCKETS, OPEN_BUCKETS, type GroupedTasks } from './dueGrouping';
import type { Task } from './records';

export type OpenBucket = (typeof OPEN_BUCKETS)[number];

export const BUCKET_LABELS: Readonly<Record<OpenBucket, string>> = {
  overdue: 'Overdue',
  today: 'Today',
  thisWeek: 'This week',
  later: 'Later',
  noDate: 'No date',
};

type SearchableTask = Pick<Task, 'title'> & {
  project?: { name?: string } | null;
  parent?: { title?: string } | null;
  assignee?: { name?: string } | null;
};

/** The trimmed, lower-cased query; empty means no search. */
export function normalizeQuery(query: string): string {
  return query.trim().toLowerCase();
}

/** Title, project name, parent title and assignee name, those present, lower-cased. */
export function taskSearchText(task: SearchableTask): string {
  return [task.title, task.project?.name, task.parent?.title, task.assignee?.name]
    .filter((part): part is string => typeof part === 'string' && part !== '')
    .join(' ')
    .toLowerCase();
}

export function mapGroups<T, U>(
  grouped: GroupedTasks<T & Task>,
  fn: (list: (T & Task)[], bucket: (typeof BUCKETS)[number]) => U[],
): Record<(typeof BUCKETS)[number], U[]> {
  const out = {} as Record<(typeof BUCKETS)[number], U[]>;
  for (const bucket of BUCKETS) out[bucket] = fn(grouped[bucket], bucket);
  return out;
}

/** Keeps, in all six lists, the tasks whose search text holds the query. */
export function searchGroups(grouped: GroupedTasks<Task>, query: string): GroupedTasks<Task> {
  const q = normalizeQuery(query);
  if (q === '') return grouped;
  return mapGroups(grouped, (list) => list.filter((t) => taskSearchText(t).includes(q)));
}

/**
 * The My Day set: open tasks that are overdue, due today or pinned today, in that order of
 * adding; each id once.
 */
export function myDaySet(grouped: GroupedTasks<Task>, today: string, pins: readonly string[]) {
  const open: Task[] = OPEN_BUCKETS.flatMap((b) => grouped[b]);
  const ids = new Set<string>();
  const due = (t: Task) => (t.dueDate ? t.dueDate.slice(0, 10) : null);
  for (const t of open) {
    const d = due(t);
    if (d !== null && d < today && t.status !== 'DONE') ids.add(t.id);
  }
  for (const t of open) if (due(t) === today) ids.add(t.id);
  const pinned = new Set(pins);
  for (const t of open) if (pinned.has(t.id)) ids.add(t.id);
  return ids;
}

export interface ViewInput {
  /** The store's grouped tasks. */
  grouped: GroupedTasks<Task>;
  /** The project view's grouped tasks once they have loaded, else null. */
  projectGrouped: GroupedTasks<Task> | null;
  myDay: boolean;
  projectId: string | null;
  myDayIds: ReadonlySet<string>;
  query: string;
  justAddedIds: readonly string[];
}

export interface ViewLists {
  justAdded: Task[];
  buckets: GroupedTasks<Task>;
  /** Open tasks of the view after the search, just-added ones included. */
  openCount: number;
  /** Keyboard order: the open buckets after the search, just-added tasks in their bucket. */
  navOrder: Task[];
  /** Whether the lists come from the project view. */
  fromProjectView: boolean;
}

/** What the buckets show, in the list's order of steps. */
export function viewLists(input: ViewInput): ViewLists {
  const { grouped, projectGrouped, myDay, projectId, myDayIds, query, justAddedIds } = input;
  let base: GroupedTasks<Task>;
  const fromProjectView = projectId !== null && !myDay && projectGrouped !== null;
  if (fromProjectView) {
    base = projectGrouped;
  } else if (!myDay && projectId === null) {
    base = grouped;
  } else {
    const inProject = (t: Task) => projectId === null || t.project.id === projectId;
    base = mapGroups(grouped, (list, bucket) =>
      bucket === 'completed'
        ? list.filter(inProject)
        : list.filter((t) => inProject(t) && (!myDay || myDayIds.has(t.id))),
    );
  }
  const searched = searchGroups(base, query);
  const navOrder = OPEN_BUCKETS.flatMap((b) => searched[b]);
  const openCount = navOrder.length;

  const byId = new Map(navOrder.map((t) => [t.id, t]));
  const justAdded: Task[] = [];
  for (const id of justAddedIds) {
    const task = byId.get(id);
    if (task && !justAdded.includes(task)) justAdded.push(task);
  }
  const lifted = new Set(justAdded.map((t) => t.id));
  const buckets =
    lifted.size === 0
      ? searched
      : mapGroups(searched, (list, bucket) =>
          bucket === 'completed' ? list : list.filter((t) => !lifted.has(t.id)),
        );
  return { justAdded, buckets, openCount, navOrder, fromProjectView };
}

/** J and K: the next or previous task, clamped; the first one without a valid selection. */
export function moveSelection(
  order: readonly { id: string }[],
  current: string | null,
  step: 1 | -1,
): string | null {
  if (order.length === 0) return null;
  const at = current === null ? -1 : order.findIndex((t) => t.id === current);
  if (at < 0) return order[0]!.id;
  const next = Math.min(order.length - 1, Math.max(0, at + step));
  return order[next]!.id;
}

/** Tasks of the grouped record completed on today's local date. */
export function countCompletedToday(
  tasks: readonly Pick<Task, 'status' | 'completedAt'>[],
  today: string,
  toKey: (iso: string) => string | null,
): number {
  let n = 0;
  for (const t of tasks) {
    if (t.status === 'DONE' && t.completedAt && toKey(t.completedAt) === today) n += 1;
  }
  return n;
}

/** The local date key of a timestamp, or null when it cannot be read. */
export function localKeyOf(iso: string): string | null {
  const at = Date.parse(iso);
  if (Number.isNaN(at)) return null;
  const d = new Date(at);
  const pad = (n: number) => String(n).padStart(2, '0');
  return `${d.getFullYear()}-${pad(d.getMonth() + 1)}-${pad(d.getDate())}`;
}

/** "{label} · {n}": a section's heading, the completed toggle and the narrow My Day button. */
export function countedLabel(label: string, n: number): string {
  return `${label} · ${n}`;
}

export interface HeadingInput {
  myDay: boolean;
  /** The filtered project's name, or null without a filter. */
  projectName: string | null;
  /** The view's open count. */
  openCount: number;
  /** The size of the My Day set. */
  focusedCount: number;
}

/** The view header's title and count: My Day first, then the filtered project, else "My tasks". */
export function viewHeading(input: HeadingInput): { title: string; count: string } {
  if (input.myDay) return { title: 'My Day', count: `${input.focusedCount} focused` };
  return { title: input.projectName ?? 'My tasks', count: `${input.openCount} open` };
}

/** The narrow My Day button's trailing count: " · {n}" while on and non-empty. */
export function myDayButtonCount(on: boolean, n: number): string {
  return on && n > 0 ? ` · ${n}` : '';
}

const plural = (n: number, one: string, many: string) => (n === 1 ? one : many);

export function pendingChangesText(n: number): string {
  return `${n} ${plural(n, 'change', 'changes')} saved offline · will sync when you reconnect`;
}

export function droppedChangesText(n: number): string {
  const head =
    n === 1 ? 'One offline change could not be saved' : `${n} offline changes could not be saved`;
  return (
    `${head} and ${plural(n, 'was', 'were')} discarded. Check ${plural(n, 'that task', 'those tasks')}` +
    ` and redo ${plural(n, 'it', 'them')} if it still matters.`
  );
}

/** "Offline. Showing tasks from 09:41." or "… from earlier." without a fetch time. */
export function offlineText(fetchedAt: number | null, locale?: string | string[]): string {
  const when =
    fetchedAt === null
      ? 'earlier'
      : new Intl.DateTimeFormat(locale, { hour: '2-digit', minute: '2-digit' }).format(fetchedAt);
  return `Offline. Showing tasks from ${when}.`;
}

export function truncationText(shown: number, total: number): string {
  return `Showing the first ${shown} of ${total} tasks. Open the project in Brevora for the rest.`;
}

export function noMatchText(query: string): string {
  return `No tasks match "${query.trim()}".`;
}

export function todaysClearText(done: number, byAgents: number): string {
  if (byAgents > 0) return `${done} done, ${byAgents} by your agents.`;
  return `${done} task${done === 1 ? '' : 's'} done.`;
}

/** "ON_HOLD" reads "On hold"; nothing for an empty status. */
export function projectStatusLabel(status: string | null | undefined): string {
  const words = (status ?? '').replace(/_/g, ' ').toLowerCase();
  return words === '' ? '' : words[0]!.toUpperCase() + words.slice(1);
}

export function openTasksTooltip(n: number): string {
  return `${n} of your open task${n === 1 ? '' : 's'}`;
}

/** "Jan 5 – …": start and end joined, "…" for a missing one; empty when both are missing. */
export function timelineText(
  start: string | null,
  end: string | null,
  locale?: string | string[],
): string {
  if (!start && !end) return '';
  const show = (key: string | null) => (key ? formatShortDate(key, locale) || '…' : '…');
  return `${show(start)} – ${show(end)}`;
}

/** Count of all six lists, for the project view's truncation text. */
export function countAll(grouped: GroupedTasks<Task>): number {
  let n = 0;
  for (const b of BUCKETS) n += grouped[b].length;
  return n;
}
