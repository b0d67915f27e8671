// The service client of one session record, built the same way for the main window and the
// quick-add window: the shell's HTTP bridge, the workspace's user-id supplier, the build's API.

import { useMemo } from 'react';
import type { StoredToken } from '../core/records';
import type { ServiceClient } from '../core/serviceClient';
import { userIdSupplier } from '../core/session';
import { appFetch, defaultUserIdDeps } from '../core/shell/appServices';
import { makeSessionClient } from '../core/shell/sessionClient';

/** A new client for the session. */
export function appSessionClient(session: StoredToken): ServiceClient {
  return makeSessionClient(session, {
    fetchImpl: appFetch(),
    getUserId: userIdSupplier(session, defaultUserIdDeps()),
  });
}

/** The session's client, kept while the record is unchanged; `given` (a test's) wins. */
export function useSessionClient(session: StoredToken, given?: ServiceClient): ServiceClient {
  return useMemo(() => given ?? appSessionClient(session), [given, session]);
}
