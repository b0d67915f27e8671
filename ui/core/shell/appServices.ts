// What the sign-in flow, the session holder and the task store use in the running app: the
// shell's commands, its HTTP bridge, its opener, the web crypto source and the one clock.

import { now } from '../clock';
import { appConfig } from '../config';
import { browserStorage } from '../localStore';
import { platformTexts } from '../platform';
import type { FetchImpl } from '../restClient';
import { clearWorkspaceData, type SessionDeps, type UserIdDeps } from '../session';
import { cancelSignIn, runSignIn, type SignInEnv } from '../signIn';
import { openUrl } from './commands';
import { invoke } from './shell';
import { shellFetch, type BridgeInit } from './shellFetch';

/** The transport of every service request: the shell's HTTP bridge (the web's fetch outside). */
export function appFetch(): FetchImpl {
  return (url, init) => shellFetch(url, init as BridgeInit);
}

export function defaultSignInEnv(): SignInEnv {
  const config = appConfig();
  return {
    invoke,
    fetchImpl: appFetch(),
    openUrl,
    storage: browserStorage(),
    mcpUrl: config.mcpUrl,
    webAppOrigin: config.webAppOrigin,
    apiBaseUrl: config.apiBaseUrl,
    clientName: platformTexts().oauthClientName,
    randomBytes: (length) => crypto.getRandomValues(new Uint8Array(length)),
    sha256: async (data) =>
      new Uint8Array(await crypto.subtle.digest('SHA-256', data as Uint8Array<ArrayBuffer>)),
    now,
    log: console,
  };
}

export function defaultSessionDeps(clearQueries: () => void): SessionDeps {
  return {
    invoke,
    runFlow: (mode) => runSignIn(mode, defaultSignInEnv()),
    cancelFlow: () => cancelSignIn(invoke),
    clearLocalData: (orgId) => clearWorkspaceData(orgId, browserStorage(), clearQueries),
    now,
    log: console,
  };
}

export function defaultUserIdDeps(): UserIdDeps {
  return { invoke, fetchImpl: appFetch(), apiBaseUrl: appConfig().apiBaseUrl };
}
