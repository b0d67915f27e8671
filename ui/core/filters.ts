// Classifiers and list filters shared by the project, issue and idea lists.

import {
  CLOSED_ISSUE_STATUSES,
  CLOSED_PROJECT_STATUSES,
  type Enumeration,
  type IssueStatus,
  type OwnerScope,
} from './enums';
import type { Idea, Issue, Project } from './records';

export const GENERAL_LABEL = 'General';
/** The issue project filter's entry for issues that belong to no project. */
export const GENERAL_PROJECT_ID = '__general__';

export function issueProjectLabel(issue: Pick<Issue, 'projectId' | 'projectName'>): string {
  return issue.projectId === null ? GENERAL_LABEL : (issue.projectName ?? '');
}

export function ideaProjectLabel(idea: Pick<Idea, 'projectName'>): string {
  return idea.projectName || GENERAL_LABEL;
}

const closedIssue = new Set<string>(CLOSED_ISSUE_STATUSES);

/** Open unless resolved, closed or won't fix; an unknown status counts as open. */
export function isOpenIssue(issue: { status: IssueStatus | string }): boolean {
  return !closedIssue.has(issue.status);
}

export function countOpenIssues(issues: readonly { status: IssueStatus | string }[]): number {
  let n = 0;
  for (const issue of issues) if (isOpenIssue(issue)) n += 1;
  return n;
}

const closedProject = new Set<string>(CLOSED_PROJECT_STATUSES);

/** Projects offered in pickers: open ones, plus the chosen one even when closed. */
export function pickableProjects<P extends Pick<Project, 'id' | 'status'>>(
  projects: readonly P[],
  chosenId?: string | null,
): P[] {
  return projects.filter(
    (p) => (chosenId != null && p.id === chosenId) || !closedProject.has(p.status.toUpperCase()),
  );
}

// Status filters: a filter is the list of selected statuses; the enumeration gives the order.

export function applyStatusFilter<T>(
  items: readonly T[],
  selected: readonly string[],
  statuses: Enumeration<string>,
  statusOf: (item: T) => string,
): T[] {
  if (selected.length === 0) return [...items];
  const chosen = new Set(selected);
  return items.filter((item) => {
    const status = statusOf(item);
    return chosen.has(status) || !statuses.is(status);
  });
}

export function tallyStatuses<T>(
  items: readonly T[],
  statusOf: (item: T) => string,
): Record<string, number> {
  const counts: Record<string, number> = {};
  for (const item of items) {
    const status = statusOf(item);
    counts[status] = (counts[status] ?? 0) + 1;
  }
  return counts;
}

export function toggleStatus<S extends string>(
  selected: readonly string[],
  status: string,
  statuses: Enumeration<S>,
): S[] {
  const next = new Set(selected);
  if (next.has(status)) next.delete(status);
  else next.add(status);
  return statuses.values.filter((value) => next.has(value));
}

/** After creating an item with `status`, make sure the filter shows it. */
export function ensureStatusVisible<S extends string>(
  selected: readonly S[],
  status: S,
  statuses: Enumeration<S>,
): S[] {
  if (selected.length === 0 || selected.includes(status)) return [...selected];
  return toggleStatus(selected, status, statuses);
}

export function statusFilterLabel(
  selected: readonly string[],
  statuses: Enumeration<string>,
): string {
  const chosen = new Set(selected);
  if (chosen.size === 0 || statuses.values.every((value) => chosen.has(value))) return 'All';
  if (chosen.size === 1) {
    const only = [...chosen][0]!;
    return statuses.is(only) ? statuses.labels[only]! : only;
  }
  return `${chosen.size} statuses`;
}

// Issue project filter.

export interface IssueProjectOption {
  id: string;
  name: string;
  /** The workspace's project record, when the project list holds it. */
  project?: Project;
}

export function issueProjectOptions(
  issues: readonly Pick<Issue, 'projectId' | 'projectName'>[],
  projects: readonly Project[],
  locale?: string | string[],
): IssueProjectOption[] {
  const byId = new Map(projects.map((p) => [p.id, p]));
  const options = new Map<string, IssueProjectOption>();
  let hasGeneral = false;
  for (const issue of issues) {
    if (issue.projectId === null) {
      hasGeneral = true;
      continue;
    }
    const known = options.get(issue.projectId);
    if (known) {
      if (!known.project && known.name === 'Unknown project' && issue.projectName) {
        known.name = issue.projectName;
      }
      continue;
    }
    const project = byId.get(issue.projectId);
    options.set(
      issue.projectId,
      project
        ? { id: project.id, name: project.name, project }
        : { id: issue.projectId, name: issue.projectName || 'Unknown project' },
    );
  }
  const collator = new Intl.Collator(locale);
  const sorted = [...options.values()].sort((a, b) => collator.compare(a.name, b.name));
  return hasGeneral ? [{ id: GENERAL_PROJECT_ID, name: GENERAL_LABEL }, ...sorted] : sorted;
}

/** A selection that is not among the options reads as no selection. */
export function validIssueProjectFilter(
  selected: string | null | undefined,
  options: readonly IssueProjectOption[],
): string | null {
  if (!selected) return null;
  return options.some((o) => o.id === selected) ? selected : null;
}

export function applyIssueProjectFilter<I extends Pick<Issue, 'projectId'>>(
  issues: readonly I[],
  selected: string | null | undefined,
): I[] {
  if (!selected) return [...issues];
  if (selected === GENERAL_PROJECT_ID) return issues.filter((i) => i.projectId === null);
  return issues.filter((i) => i.projectId === selected);
}

// Owner scope.

export function isMyIssue(
  issue: Pick<Issue, 'owner' | 'reporter'>,
  userId: string | null | undefined,
): boolean {
  if (!userId) return false;
  return issue.owner?.id === userId || issue.reporter?.id === userId;
}

export function applyOwnerScope<I extends Pick<Issue, 'owner' | 'reporter'>>(
  issues: readonly I[],
  scope: OwnerScope | string,
  userId: string | null | undefined,
): I[] {
  if (scope === 'all' || !userId) return [...issues];
  return issues.filter((issue) => isMyIssue(issue, userId));
}

/** The count beside "Mine": pass the issues that passed the project and status filters. */
export function countMyIssues(
  issues: readonly Pick<Issue, 'owner' | 'reporter'>[],
  userId: string | null | undefined,
): number {
  if (!userId) return 0;
  return issues.filter((issue) => isMyIssue(issue, userId)).length;
}

export interface StatusMenuPlacement {
  left: number;
  top: number;
  width: number;
}

export const STATUS_MENU_WIDTH = 208;
const STATUS_MENU_ROOM = 320;
const STATUS_MENU_EDGE = 8;
const STATUS_MENU_GAP = 4;

/**
 * Where the floating status menu goes for a button box in a window of the given size: its right
 * edge on the button's, inside the window, below the button unless the room there is short and
 * the room above is larger.
 */
export function statusMenuPlacement(
  button: { top: number; bottom: number; right: number },
  windowWidth: number,
  windowHeight: number,
): StatusMenuPlacement {
  const width = Math.min(STATUS_MENU_WIDTH, windowWidth - 2 * STATUS_MENU_EDGE);
  const left = Math.max(
    STATUS_MENU_EDGE,
    Math.min(button.right - STATUS_MENU_WIDTH, windowWidth - STATUS_MENU_EDGE - width),
  );
  const below = windowHeight - button.bottom;
  const above = button.top;
  const top =
    below < STATUS_MENU_ROOM && above > below
      ? Math.max(STATUS_MENU_EDGE, button.top - STATUS_MENU_ROOM)
      : button.bottom + STATUS_MENU_GAP;
  return { left, top, width };
}
