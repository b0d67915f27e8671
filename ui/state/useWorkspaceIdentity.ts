// The workspace identity query: the name and logo shown in the sidebar and compact header.

import { useQuery } from '@tanstack/react-query';
import { useMemo } from 'react';
import { appFetch } from '../core/shell/appServices';
import { appConfig } from '../core/config';
import { loadWorkspaceIdentity, type WorkspaceIdentity } from '../core/orgIdentity';
import { keys } from '../core/queryKeys';
import type { StoredToken } from '../core/records';
import { refreshSchedule } from '../core/refreshSchedule';
import type { FetchImpl } from '../core/restClient';

export function useWorkspaceIdentity(
  session: StoredToken,
  fetchImpl: FetchImpl = appFetch(),
): WorkspaceIdentity {
  const r = refreshSchedule(undefined).identity;
  const query = useQuery({
    queryKey: keys.orgIdentity(session.org_id),
    queryFn: ({ signal }) =>
      loadWorkspaceIdentity(
        session.org_name,
        {
          apiBaseUrl: appConfig().apiBaseUrl,
          token: session.access_token,
          fetchImpl,
          warn: (message) => console.warn(message),
        },
        signal,
      ),
    staleTime: r.staleTime,
    refetchOnWindowFocus: r.refetchOnWindowFocus,
    retry: r.retry,
  });
  // While loading or failed: the session's name and no logo, one object while that name is.
  const fallback = useMemo(() => ({ name: session.org_name, logo: null }), [session.org_name]);
  return query.data ?? fallback;
}
