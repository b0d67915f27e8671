// The workspace's project list, shared by the main window, the task list, the issue form and
// idea promotion.

import { useQuery } from '@tanstack/react-query';
import { useMemo } from 'react';
import { pickableProjects } from '../core/filters';
import { keys } from '../core/queryKeys';
import { refreshSchedule } from '../core/refreshSchedule';
import type { Project } from '../core/records';
import type { ServiceClient } from '../core/serviceClient';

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
    ...refreshSchedule(undefined).projects,
  });
  const allProjects = useMemo(() => query.data ?? [], [query.data]);
  const projects = useMemo(() => pickableProjects(allProjects), [allProjects]);
  const loading = query.isLoading;
  return useMemo(() => ({ projects, allProjects, loading }), [projects, allProjects, loading]);
}
