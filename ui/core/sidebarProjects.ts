// The sidebar's project section: which projects it lists, in which order, with which counts.

import { OPEN_BUCKETS, type GroupedTasks } from './dueGrouping';
import { ProjectStatuses } from './enums';
import { applyStatusFilter } from './filters';
import type { Project, Task } from './records';

/** A filter box shows above the list from this many projects on. */
export const PROJECT_FILTER_BOX_AT = 7;
export const NO_COLOUR = '#94a3b8';

export interface SidebarProject {
  project: Project;
  /** The user's open tasks in it. */
  openCount: number;
}

export interface SidebarProjects {
  entries: SidebarProject[];
  /** Whether the filter box shows (7 or more projects pass the status filter). */
  showFilterBox: boolean;
  /** How many passed the status filter before the box's text. */
  passing: number;
}

/** Open tasks of the user per project id, from the unfiltered grouped record. */
export function openCountsByProject(grouped: GroupedTasks<Task>): Map<string, number> {
  const counts = new Map<string, number>();
  for (const bucket of OPEN_BUCKETS) {
    for (const task of grouped[bucket]) {
      counts.set(task.project.id, (counts.get(task.project.id) ?? 0) + 1);
    }
  }
  return counts;
}

export function sidebarProjects(
  all: readonly Project[],
  statusFilter: readonly string[],
  grouped: GroupedTasks<Task>,
  boxText: string,
  locale?: string | string[],
): SidebarProjects {
  const counts = openCountsByProject(grouped);
  const collator = new Intl.Collator(locale);
  const sorted = applyStatusFilter(all, statusFilter, ProjectStatuses, (p) => p.status)
    .map((project) => ({ project, openCount: counts.get(project.id) ?? 0 }))
    .sort((a, b) => b.openCount - a.openCount || collator.compare(a.project.name, b.project.name));
  const showFilterBox = sorted.length >= PROJECT_FILTER_BOX_AT;
  const q = boxText.trim().toLowerCase();
  const entries =
    showFilterBox && q !== ''
      ? sorted.filter((e) => e.project.name.toLowerCase().includes(q))
      : sorted;
  return { entries, showFilterBox, passing: sorted.length };
}

/** Projects per status, for the counts beside the status filter's entries. */
export function projectStatusCounts(all: readonly Project[]): Record<string, number> {
  const counts: Record<string, number> = {};
  for (const p of all) counts[p.status] = (counts[p.status] ?? 0) + 1;
  return counts;
}
