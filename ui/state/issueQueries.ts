// The issue list's first page, shared by the Issues view and the open-issue count: one cache
// entry under the same key.

import { useQuery } from '@tanstack/react-query';
import { countOpenIssues } from '../core/filters';
import { keys } from '../core/queryKeys';
import { refreshSchedule } from '../core/refreshSchedule';
import type { ServiceClient } from '../core/serviceClient';

export const ISSUE_PAGE = 500;

export function issueListOptions(orgId: string, client: ServiceClient) {
  return {
    queryKey: keys.issues(orgId, ISSUE_PAGE),
    queryFn: () => client.listIssues({}, ISSUE_PAGE),
    staleTime: refreshSchedule(undefined).openIssues.staleTime,
  };
}

/** Open issues (not resolved, closed or won't fix); not fetched while the task list is offline. */
export function useOpenIssueCount(orgId: string, client: ServiceClient, offline: boolean): number {
  const query = useQuery({ ...issueListOptions(orgId, client), enabled: !offline, retry: 0 });
  return query.data ? countOpenIssues(query.data.issues) : 0;
}
