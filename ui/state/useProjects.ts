// The workspace's project list, shared by the main window, the task list, the issue form and
// idea promotion.

import { useQuery } from '@tanstack/react-query';
import { useMemo } from 'react';
import { pickableProjects } from '../core/filters';
import { keys } from '../core/queryKeys';
import type { Project } from '../core/records';
import type { ServiceClient } from '../core/serviceClient';

export const PROJECTS_FRESH_MS = 120_000;
export const PROJECTS_REFRESH_MS = 300_000;

export interface ProjectListHolder {
  /** Projects that are not completed or cancelled. */
  projects: Project[];
  allProjects: Project[];
  loading: boolean;
}

export function useProjects(orgId: string, client: ServiceClient): ProjectListHolder {
  const query = useQuery({
    queryKey: keys.projects(orgId),
    queryFn: async () => (await client.listProjects()).projects,
    staleTime: PROJECTS_FRESH_MS,
    refetchInterval: PROJECTS_REFRESH_MS,
    refetchOnWindowFocus: true,
    retry: 1,
  });
  const allProjects = useMemo(() => query.data ?? [], [query.data]);
  const projects = useMemo(() => pickableProjects(allProjects), [allProjects]);
  return { projects, allProjects, loading: query.isLoading };
}
