// Rules over the tasks the user delegated to agents: status groups, the agent state, filters
// with their counts, search, and the texts of the cockpit's header and rows.

import { addDays } from './dateKeys';
import { WORKING_TASK_STATUSES, type TaskStatus } from './enums';
import type { Task } from './records';
import type { AgentFilter } from './settings';

export type AgentState = 'idle' | 'working' | 'needs-you';

/** Size of the delegated list and how far back done tasks are included. */
export const DELEGATED_LIMIT = 100;
export const DELEGATED_DONE_DAYS = 14;

/** The delegated query's parameters for a day. */
export function delegatedQueryParams(today: string): { limit: number; includeDoneSince: string } {
  return { limit: DELEGATED_LIMIT, includeDoneSince: addDays(today, -DELEGATED_DONE_DAYS) };
}

export const isBlocked = (task: Pick<Task, 'status'>): boolean => task.status === 'BLOCKED';
export const isRunning = (task: Pick<Task, 'status'>): boolean =>
  (WORKING_TASK_STATUSES as readonly TaskStatus[]).includes(task.status);
export const isDone = (task: Pick<Task, 'status'>): boolean => task.status === 'DONE';

/** Blocked wins over running; nothing in hand is idle. */
export function agentStateOf(tasks: readonly Pick<Task, 'status'>[]): AgentState {
  if (tasks.some(isBlocked)) return 'needs-you';
  if (tasks.some(isRunning)) return 'working';
  return 'idle';
}

export interface DelegatedSummary {
  agentState: AgentState;
  blocked: Task[];
  /** Tasks whose status is not DONE. */
  activeCount: number;
}

export function summarizeDelegated(tasks: readonly Task[]): DelegatedSummary {
  return {
    agentState: agentStateOf(tasks),
    blocked: tasks.filter(isBlocked),
    activeCount: tasks.filter((t) => !isDone(t)).length,
  };
}

export const AGENT_FILTER_LABELS: Readonly<Record<AgentFilter, string>> = {
  active: 'Active',
  'needs-you': 'Needs you',
  running: 'Running',
  done: 'Done',
  all: 'All',
};

const FILTER_TESTS: Readonly<Record<AgentFilter, (task: Task) => boolean>> = {
  active: (t) => !isDone(t),
  'needs-you': isBlocked,
  running: isRunning,
  done: isDone,
  all: () => true,
};

/** Title, assignee, project and parent title, the missing ones left out, lower-cased. */
export function agentSearchText(task: Task): string {
  return [task.title, task.assignee?.name, task.project.name, task.parent?.title]
    .filter((part): part is string => typeof part === 'string' && part !== '')
    .join(' ')
    .toLowerCase();
}

function matchesSearch(task: Task, search: string): boolean {
  const needle = search.trim().toLowerCase();
  return needle === '' || agentSearchText(task).includes(needle);
}

/** The tasks that pass both the filter and the search, in the service's order. */
export function filterAgentTasks(
  tasks: readonly Task[],
  filter: AgentFilter,
  search: string,
): Task[] {
  const passes = FILTER_TESTS[filter] ?? FILTER_TESTS.active;
  return tasks.filter((t) => passes(t) && matchesSearch(t, search));
}

/** One count per filter, over the tasks that pass the search alone. */
export function agentFilterCounts(
  tasks: readonly Task[],
  search: string,
): Record<AgentFilter, number> {
  const searched = tasks.filter((t) => matchesSearch(t, search));
  const counts = {} as Record<AgentFilter, number>;
  for (const key of Object.keys(FILTER_TESTS) as AgentFilter[]) {
    counts[key] = searched.filter(FILTER_TESTS[key]).length;
  }
  return counts;
}

/** The two groups of the cockpit's list; each is left out by the view when empty. */
export function groupAgentTasks(passing: readonly Task[]): { needsYou: Task[]; others: Task[] } {
  return {
    needsYou: passing.filter(isBlocked),
    others: passing.filter((t) => !isBlocked(t)),
  };
}

export function activeCountText(active: number): string {
  return `${active} active`;
}

/** The amber mark of the header; null when nothing is blocked. */
export function needsYouMarkText(blocked: number): string | null {
  if (blocked <= 0) return null;
  return blocked === 1 ? `${blocked} needs you` : `${blocked} need you`;
}

export type DueTone = 'normal' | 'overdue';

/** The row's due column: empty when done or undated, "Today", else the short date. */
export function agentDueText(
  task: Pick<Task, 'status' | 'dueDate'>,
  today: string,
  formatShort: (key: string) => string,
): { text: string; tone: DueTone } {
  if (isDone(task) || !task.dueDate) return { text: '', tone: 'normal' };
  const text = task.dueDate === today ? 'Today' : formatShort(task.dueDate);
  return { text, tone: task.dueDate < today ? 'overdue' : 'normal' };
}

export type AgentDot = 'blocked' | 'done' | 'other';

export function agentDotOf(task: Pick<Task, 'status'>): AgentDot {
  if (isBlocked(task)) return 'blocked';
  if (isDone(task)) return 'done';
  return 'other';
}

export const NO_PROJECT_COLOR = '#94a3b8';

/** The distinct assignees of the delegated tasks, as agent personas to assign to. */
export function agentPeople(
  tasks: readonly Task[],
): { id: string; name: string; email: string; isAgentPersona: true }[] {
  const seen = new Map<string, { id: string; name: string; email: string; isAgentPersona: true }>();
  for (const t of tasks) {
    if (t.assignee && !seen.has(t.assignee.id)) {
      seen.set(t.assignee.id, {
        id: t.assignee.id,
        name: t.assignee.name,
        email: '',
        isAgentPersona: true,
      });
    }
  }
  return [...seen.values()];
}
