// What the details pane shows, and where the open task is found.

import { BUCKETS, type GroupedTasks } from '../dueGrouping';
import type { Task } from '../records';
import type { MainWindowState } from './windowState';

export type DetailContent =
  | { kind: 'task'; task: Task }
  | { kind: 'agentTask'; task: Task }
  | { kind: 'issue'; issueId: string }
  | { kind: 'issueLog'; projectId: string | null }
  | { kind: 'idea'; ideaId: string };

/** The open task looked up in every bucket, the project view, then the looked-up task. */
export function findOpenTask(
  id: string | null,
  grouped: GroupedTasks<Task>,
  projectTasks: readonly Task[],
  lookedUp: Task | null,
): Task | null {
  if (id === null) return null;
  for (const bucket of BUCKETS) {
    const found = grouped[bucket].find((t) => t.id === id);
    if (found) return found;
  }
  return projectTasks.find((t) => t.id === id) ?? (lookedUp?.id === id ? lookedUp : null);
}

/** The first of the pane's contents that applies, or null when nothing is open. */
export function detailContent(
  state: MainWindowState,
  openTask: Task | null,
  delegated: readonly Task[],
  defaultProjectId: string | null,
): DetailContent | null {
  if (openTask) return { kind: 'task', task: openTask };
  if (state.openAgentTaskId !== null) {
    const task = delegated.find((t) => t.id === state.openAgentTaskId);
    if (task) return { kind: 'agentTask', task };
  }
  if (state.tab === 'issues' && state.issuesView.kind === 'detail') {
    return { kind: 'issue', issueId: state.issuesView.issueId };
  }
  if (state.tab === 'issues' && state.issuesView.kind === 'log') {
    return { kind: 'issueLog', projectId: state.issuesView.projectId ?? defaultProjectId };
  }
  if (state.tab === 'ideas' && state.openIdeaId !== null) {
    return { kind: 'idea', ideaId: state.openIdeaId };
  }
  return null;
}
