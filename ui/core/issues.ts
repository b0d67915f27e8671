// Rules of the issues tab: which issues the list shows and the texts around it, the paging
// limit, the "Move to" buttons of the detail, and the log form's texts.

import { issueTransitions, IssueStatuses, type IssueStatus } from './enums';
import {
  applyIssueProjectFilter,
  applyOwnerScope,
  applyStatusFilter,
  issueProjectLabel,
} from './filters';
import type { Issue } from './records';

export const ISSUE_LIMIT_START = 500;
export const ISSUE_LIMIT_STEP = 500;
export const ISSUE_LIMIT_MAX = 1_000;

export const SEVERITY_COLORS = {
  LOW: '#64748b',
  MEDIUM: '#d97706',
  HIGH: '#ea580c',
  CRITICAL: '#dc2626',
} as const;

export interface IssueFilters {
  project: string | null;
  statuses: readonly string[];
  scope: string;
  userId: string | null;
  search: string;
}

/** The project-filtered issues: what the status menu counts. */
export function projectIssues<I extends Issue>(issues: readonly I[], project: string | null): I[] {
  return applyIssueProjectFilter(issues, project);
}

/** Project and status, before the owner scope: what the "Mine" count counts. */
export function statusIssues<I extends Issue>(
  issues: readonly I[],
  filters: Pick<IssueFilters, 'project' | 'statuses'>,
): I[] {
  return applyStatusFilter(
    projectIssues(issues, filters.project),
    filters.statuses,
    IssueStatuses,
    (i) => i.status,
  );
}

/** Project, status, owner scope, then the search over the title and the project name. */
export function visibleIssues<I extends Issue>(issues: readonly I[], filters: IssueFilters): I[] {
  const scoped = applyOwnerScope(statusIssues(issues, filters), filters.scope, filters.userId);
  const query = filters.search.trim().toLowerCase();
  if (query === '') return scoped;
  return scoped.filter(
    (i) =>
      i.title.toLowerCase().includes(query) || (i.projectName ?? '').toLowerCase().includes(query),
  );
}

export interface ProjectFilterCheck {
  /** The list loaded without error. */
  loaded: boolean;
  /** A fetch of the list is running. */
  fetching: boolean;
  /** The stored project filter is set but none of the options. */
  unknown: boolean;
  /** When the shown list was received. */
  dataUpdatedAt: number;
  /**
   * For a filter set while the list is shown, when the list shown at that moment was received;
   * null for the filter the list started with.
   */
  setOver: number | null;
}

/**
 * Whether the stored project filter goes back to all. A filter set over a list that predates it
 * (a project's first issue, just logged) is judged by the list fetched after it, not before.
 */
export function projectFilterResetDue(c: ProjectFilterCheck): boolean {
  if (!c.loaded || !c.unknown || c.fetching) return false;
  return c.setOver === null || c.dataUpdatedAt > c.setOver;
}

/** The next limit, or null when no more can be loaded. */
export function nextIssueLimit(loaded: number, total: number, limit: number): number | null {
  if (loaded >= total || limit >= ISSUE_LIMIT_MAX) return null;
  return Math.min(limit + ISSUE_LIMIT_STEP, ISSUE_LIMIT_MAX);
}

export const loadMoreLabel = (loaded: number, total: number) => `Load more (${loaded} of ${total})`;

/** A list's count chip: the number shown, or "<shown> of <loaded>" when filters hide some. */
export const countChip = (shown: number, loaded: number) =>
  shown === loaded ? String(shown) : `${shown} of ${loaded}`;

/** The empty list's text, first matching case. */
export function issueEmptyText(
  search: string,
  loaded: number,
  total: number,
  project: string | null,
): string {
  const query = search.trim();
  if (query !== '' && total > loaded) {
    return `No match for "${query}" in the ${loaded} issues loaded. More exist, and the lowest-severity ones are not loaded yet.`;
  }
  if (query !== '') return `No issues match "${query}".`;
  if (project) return 'No issues in this project with these statuses.';
  if (loaded > 0) return 'No issues with these statuses.';
  return "No open issues, you're clear.";
}

/** The row's second line: project label and reporter, empty parts left out. */
export function issueRowMeta(issue: Pick<Issue, 'projectId' | 'projectName' | 'reporter'>) {
  return [issueProjectLabel(issue), issue.reporter?.name ?? '']
    .filter((part) => part !== '')
    .join(' · ');
}

export type NoteStatus = 'RESOLVED' | 'WONT_FIX';

/** The "Move to" buttons: plain transitions first, then those that ask for a note. */
export function moveToChoices(status: IssueStatus): { plain: IssueStatus[]; note: NoteStatus[] } {
  const allowed = issueTransitions(status);
  return {
    plain: allowed.filter((s) => s !== 'RESOLVED' && s !== 'WONT_FIX'),
    note: (['RESOLVED', 'WONT_FIX'] as const).filter((s) => allowed.includes(s)),
  };
}

export const NOTE_QUESTION: Record<NoteStatus, string> = {
  RESOLVED: 'How was this resolved?',
  WONT_FIX: "Why won't this be fixed?",
};

export const NOTE_ACTION: Record<NoteStatus, string> = {
  RESOLVED: 'Resolve',
  WONT_FIX: "Won't fix",
};

/** Rows of the description field: its lines, at least 2 and at most 8. */
export function descriptionRows(text: string): number {
  return Math.min(8, Math.max(2, text.split('\n').length));
}

/** A pending image's size, "<n> KB", rounded and at least 1. */
export const pendingSize = (bytes: number) => `${Math.max(1, Math.round(bytes / 1024))} KB`;

/** The log form's message when some pasted images did not attach to the created issue. */
export function partialLogMessage(failed: readonly string[]): string {
  const what =
    failed.length === 1
      ? `${failed[0]} did not attach`
      : `${failed.length} pasted images did not attach`;
  return `The issue was created, but ${what}. Log issue again to retry them.`;
}

/**
 * A local field follows a refetched value only while the user has not changed it: `edited` is
 * what the field holds, `loaded` the value it started from, `fresh` the refetched value.
 */
export function followRefetch(edited: string, loaded: string, fresh: string): string {
  return edited === loaded ? fresh : edited;
}
