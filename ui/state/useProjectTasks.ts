// The project view's query: every assignee's tasks of one project, first page of 200.

import { useQuery } from '@tanstack/react-query';
import { useMemo } from 'react';
import { emptyGroups, groupTasks, type GroupedTasks } from '../core/dueGrouping';
import { keys } from '../core/queryKeys';
import type { Task } from '../core/records';
import { refreshSchedule } from '../core/refreshSchedule';
import type { ServiceClient } from '../core/serviceClient';

export const PROJECT_VIEW_PAGE = 200;

const NONE: Task[] = [];

export interface ProjectView {
  /** Null until the project's tasks have arrived. */
  grouped: GroupedTasks<Task> | null;
  tasks: Task[];
  loading: boolean;
  failed: boolean;
  truncated: boolean;
  total: number;
}

export function useProjectTasks(
  projectId: string | null,
  enabled: boolean,
  pollSeconds: unknown,
  client: ServiceClient,
  today: string,
): ProjectView {
  const r = refreshSchedule(pollSeconds).projectTasks;
  const query = useQuery({
    queryKey: keys.projectTasks(projectId ?? ''),
    queryFn: () => client.listProjectTasks(projectId!, PROJECT_VIEW_PAGE, 1),
    enabled: enabled && projectId !== null,
    staleTime: r.staleTime,
    refetchInterval: r.refetchInterval,
    refetchIntervalInBackground: false,
    retry: r.retry,
  });
  const data = enabled ? query.data : undefined;
  const grouped = useMemo(
    () => (data ? (data.tasks.length ? groupTasks(data.tasks, today) : emptyGroups<Task>()) : null),
    [data, today],
  );
  const loading = enabled && projectId !== null && query.isLoading;
  const failed = enabled && query.isError;
  return useMemo(
    () => ({
      grouped,
      tasks: data?.tasks ?? NONE,
      loading,
      failed,
      truncated: data ? data.total > data.tasks.length : false,
      total: data?.total ?? 0,
    }),
    [grouped, data, loading, failed],
  );
}
