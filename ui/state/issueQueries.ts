// The issue queries: the list (its first page shared by the Issues view and the open-issue count,
// one cache entry under the same key) and one issue with its comments, members and attachments.

import { keepPreviousData, useQuery } from '@tanstack/react-query';
import { countOpenIssues } from '../core/filters';
import { keys } from '../core/queryKeys';
import { FRESH_MS, refreshSchedule } from '../core/refreshSchedule';
import type { ServiceClient } from '../core/serviceClient';

export const ISSUE_PAGE = 500;

export function issueListOptions(orgId: string, client: ServiceClient, limit = ISSUE_PAGE) {
  return {
    queryKey: keys.issues(orgId, limit),
    queryFn: () => client.listIssues({}, limit),
    staleTime: refreshSchedule(undefined).openIssues.staleTime,
  };
}

/** The Issues view's list of `limit` issues; the shorter list stays shown while it loads. */
export function useIssueList(
  orgId: string,
  client: ServiceClient,
  limit: number,
  offline: boolean,
) {
  return useQuery({
    ...issueListOptions(orgId, client, limit),
    refetchOnWindowFocus: true,
    placeholderData: keepPreviousData,
    enabled: !offline,
  });
}

/** Open issues (not resolved, closed or won't fix); not fetched while the task list is offline. */
export function useOpenIssueCount(orgId: string, client: ServiceClient, offline: boolean): number {
  const query = useQuery({ ...issueListOptions(orgId, client), enabled: !offline, retry: 0 });
  return query.data ? countOpenIssues(query.data.issues) : 0;
}

/** One issue; fetched offline too. */
export function useIssue(issueId: string, client: ServiceClient) {
  return useQuery({
    queryKey: keys.issue(issueId),
    queryFn: () => client.getIssue(issueId),
    staleTime: FRESH_MS.issue,
  });
}

/** What the issue detail loads beside the issue, online only. */
export function useIssueExtras(
  issueId: string,
  projectId: string | null,
  client: ServiceClient,
  online: boolean,
) {
  const comments = useQuery({
    queryKey: keys.issueComments(issueId),
    queryFn: () => client.listComments({ issueId }),
    staleTime: FRESH_MS.issueComments,
    enabled: online,
  });
  const members = useQuery({
    queryKey: keys.members(projectId ?? ''),
    queryFn: () => client.getProjectMembers(projectId ?? ''),
    staleTime: FRESH_MS.issueMembers,
    enabled: online && projectId !== null,
  });
  const attachments = useQuery({
    queryKey: keys.issueAttachments(issueId),
    queryFn: () => client.listIssueAttachments(issueId),
    staleTime: FRESH_MS.issueAttachments,
    enabled: online,
  });
  return { comments, members, attachments };
}
