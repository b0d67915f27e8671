// Issues: the list with its filters, one issue, logging, editing and resolving.

import type { IssueSeverity, IssueStatus, IssueType } from '../enums';
import { asRecord, numberOrNull } from '../json';
import { normalizeIssue, type Issue } from '../records';
import type { RestClient } from '../restClient';
import { apiPath } from './path';
import { buildQuery, listFrom, pick, pickNonEmpty } from './shared';

export interface IssueList {
  issues: Issue[];
  total: number;
}

export interface NewIssue {
  title: string;
  type: IssueType;
  severity: IssueSeverity;
  projectId?: string | null;
  description?: string | null;
}

export interface IssueChanges {
  status?: IssueStatus;
  title?: string;
  description?: string | null;
  severity?: IssueSeverity;
  type?: IssueType;
}

export interface IssueOps {
  listIssues(
    filters?: Record<string, string | null | undefined>,
    limit?: number,
  ): Promise<IssueList>;
  getIssue(id: string): Promise<Issue>;
  logIssue(input: NewIssue): Promise<Issue>;
  updateIssue(id: string, changes: IssueChanges, expectedUpdateRevision: number): Promise<Issue>;
  resolveIssue(id: string, resolution: string, status?: 'RESOLVED' | 'WONT_FIX'): Promise<Issue>;
}

/** Newest report first (text order); issues without a report time last. Stable. */
function compareReportedDescending(a: Issue, b: Issue): number {
  if (a.reportedAt === b.reportedAt) return 0;
  if (a.reportedAt === '') return 1;
  if (b.reportedAt === '') return -1;
  return a.reportedAt < b.reportedAt ? 1 : -1;
}

export function issueOps(rest: RestClient): IssueOps {
  const json = rest.requestJson.bind(rest);
  return {
    async listIssues(filters = {}, limit = 500) {
      const pairs: [string, unknown][] = Object.entries(filters).filter(
        ([, value]) => value !== undefined && value !== null && value !== '',
      );
      pairs.push(['limit', limit]);
      const response = await json(`/issues${buildQuery(pairs)}`);
      const issues = listFrom(response, 'issues').map(normalizeIssue);
      issues.sort(compareReportedDescending);
      const total = numberOrNull(asRecord(response).total);
      return { issues, total: total ?? issues.length };
    },

    getIssue: async (id) => normalizeIssue(await json(apiPath`/issues/${id}`)),

    async logIssue(input) {
      const body = {
        title: input.title,
        type: input.type,
        severity: input.severity,
        ...pickNonEmpty(input, ['projectId', 'description']),
      };
      return normalizeIssue(await json('/issues', { method: 'POST', body }));
    },

    async updateIssue(id, changes, expectedUpdateRevision) {
      const body = {
        ...pick(changes, ['status', 'title', 'description', 'severity', 'type']),
        expectedUpdateRevision,
      };
      return normalizeIssue(await json(apiPath`/issues/${id}`, { method: 'PUT', body }));
    },

    async resolveIssue(id, resolution, status = 'RESOLVED') {
      const body = { resolution, status };
      return normalizeIssue(await json(apiPath`/issues/${id}/resolve`, { method: 'POST', body }));
    },
  };
}
