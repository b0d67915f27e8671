// The tasks the user delegated to agents: one query per workspace, polled also in the
// background, and the values derived from it (agent state, blocked tasks, active count). The
// tray status, the navigation counts, the cockpit, the brief, the alerts and the recap read it.

import { queryOptions, useQuery } from '@tanstack/react-query';
import { useMemo } from 'react';
import { delegatedQueryParams, summarizeDelegated, type AgentState } from '../core/agentWork';
import { today as clockToday } from '../core/clock';
import { keys } from '../core/queryKeys';
import type { Task } from '../core/records';
import type { ServiceClient } from '../core/serviceClient';
import { refreshInterval } from './useTaskStore';

export function delegatedQueryOptions(
  client: ServiceClient,
  orgId: string,
  pollSeconds: unknown,
  today: () => string = clockToday,
) {
  return queryOptions({
    queryKey: keys.delegated(orgId),
    queryFn: async () => (await client.listDelegatedToAgents(delegatedQueryParams(today()))).tasks,
    staleTime: 0,
    refetchInterval: refreshInterval(pollSeconds),
    refetchIntervalInBackground: true,
    refetchOnWindowFocus: true,
    retry: 1,
  });
}

export interface DelegatedTasks {
  /** The last successful result, in the service's order (empty before the first). */
  tasks: Task[];
  blocked: Task[];
  activeCount: number;
  agentState: AgentState;
  /** True only until the first result. */
  loading: boolean;
  /** The last refresh failed (after its one retry). */
  failed: boolean;
  refetch(): void;
}

const NONE: Task[] = [];

/** The delegated tasks of the workspace, for every view and check that needs them. */
export function useDelegatedTasks(
  client: ServiceClient,
  orgId: string,
  pollSeconds: unknown,
): DelegatedTasks {
  const query = useQuery(delegatedQueryOptions(client, orgId, pollSeconds));
  const tasks = query.data ?? NONE;
  const summary = useMemo(() => summarizeDelegated(tasks), [tasks]);
  const { refetch } = query;
  const loading = query.isPending;
  const failed = query.isError;
  return useMemo(
    () => ({ tasks, ...summary, loading, failed, refetch: () => void refetch() }),
    [tasks, summary, loading, failed, refetch],
  );
}
