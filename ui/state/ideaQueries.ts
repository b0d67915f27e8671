// The idea queries: the ideas tab's list of one scope, and one idea.

import { useQuery } from '@tanstack/react-query';
import { ideaScopeFilters, type IdeaScope } from '../core/ideas';
import { keys } from '../core/queryKeys';
import { FRESH_MS } from '../core/refreshSchedule';
import type { ServiceClient } from '../core/serviceClient';

export function useIdeaList(orgId: string, scope: IdeaScope, client: ServiceClient) {
  return useQuery({
    queryKey: keys.ideas(orgId, scope),
    queryFn: () => client.listIdeas(ideaScopeFilters(scope)),
    staleTime: FRESH_MS.ideas,
  });
}

export function useIdea(orgId: string, ideaId: string, client: ServiceClient) {
  return useQuery({
    queryKey: keys.idea(orgId, ideaId),
    queryFn: () => client.getIdea(ideaId),
    staleTime: FRESH_MS.idea,
    refetchOnMount: 'always',
  });
}
