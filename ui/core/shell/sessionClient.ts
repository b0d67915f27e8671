// The client for one session record: what views make once per session and keep while the
// record is unchanged.

import { createShellFetchBinary } from './binaryFetch';
import { appConfig } from '../config';
import type { StoredToken } from '../records';
import type { FetchImpl } from '../restClient';
import { createServiceClient, type ServiceClient } from '../serviceClient';
import { invoke, isInShell } from './shell';

export const CLIENT_NAME = 'desktop';

export interface SessionClientDeps {
  /** The transport; the shell's HTTP bridge in the app. */
  fetchImpl: FetchImpl;
  /** The user-id supplier of the session's workspace. */
  getUserId?: () => Promise<string | null | undefined>;
  /** Defaults to the build's API base URL. */
  baseUrl?: string;
}

export function makeSessionClient(session: StoredToken, deps: SessionClientDeps): ServiceClient {
  return createServiceClient({
    baseUrl: deps.baseUrl ?? appConfig().apiBaseUrl,
    getToken: () => session.access_token,
    fetchImpl: deps.fetchImpl,
    clientName: CLIENT_NAME,
    ...(deps.getUserId ? { getUserId: deps.getUserId } : {}),
    ...(isInShell() ? { fetchBinary: createShellFetchBinary(invoke) } : {}),
  });
}
