// The workspace identity shown in the sidebar and the compact header: the name from
// /organizations/current and its logo, loaded with a size cap and turned into a data URL.

import { normalizeOrgIdentity } from './records';
import type { FetchImpl } from './restClient';
import { bytesToBase64 } from './shell/shellFetch';
import { fetchCurrentOrganization } from './serviceClient';

export const LOGO_CAP_KIB = 512;
export const LOGO_CAP_BYTES = LOGO_CAP_KIB * 1024;
export const LOGO_WARNING = '[org-logo] not rendered: ';

export interface WorkspaceIdentity {
  name: string;
  /** A data URL, or null. */
  logo: string | null;
}

export interface IdentityDeps {
  apiBaseUrl: string;
  token: string;
  fetchImpl: FetchImpl;
  warn(message: string): void;
}

/** The API origin: scheme, host and port of the API base URL. */
function originOf(url: string): string | null {
  try {
    return new URL(url).origin;
  } catch {
    return null;
  }
}

class Skip extends Error {}

/** The logo as a data URL, or null after writing the reason as a console warning. */
export async function loadLogo(
  logo: string,
  deps: IdentityDeps,
  signal?: AbortSignal,
): Promise<string | null> {
  try {
    const apiOrigin = originOf(deps.apiBaseUrl);
    const given = logo.startsWith('/') && apiOrigin ? apiOrigin + logo : logo;
    const target = originOf(given);
    if (target === null) throw new Skip('invalid URL');
    const headers: Record<string, string> =
      target === apiOrigin ? { Authorization: `Bearer ${deps.token}` } : {};
    const response = await deps.fetchImpl(given, {
      method: 'GET',
      headers,
      ...(signal ? { signal } : {}),
    });
    if (response.status < 200 || response.status > 299) throw new Skip(`HTTP ${response.status}`);
    const type = response.headers.get('content-type');
    if (!type || !type.startsWith('image/')) throw new Skip(`content-type ${type || 'missing'}`);
    const bytes = new Uint8Array(await response.arrayBuffer());
    if (bytes.length === 0) throw new Skip('empty body');
    if (bytes.length > LOGO_CAP_BYTES) {
      throw new Skip(`${Math.round(bytes.length / 1024)}KB, over the ${LOGO_CAP_KIB}KB cap`);
    }
    return `data:${type};base64,${bytesToBase64(bytes)}`;
  } catch (err) {
    if (signal?.aborted) throw err;
    const reason = err instanceof Error ? err.message : String(err);
    deps.warn(LOGO_WARNING + reason);
    return null;
  }
}

/** The identity query's function: a failed status gives the session's name and no logo. */
export async function loadWorkspaceIdentity(
  sessionOrgName: string,
  deps: IdentityDeps,
  signal?: AbortSignal,
): Promise<WorkspaceIdentity> {
  const response = await fetchCurrentOrganization(
    deps.apiBaseUrl,
    deps.token,
    deps.fetchImpl,
    signal,
  );
  if (response.status < 200 || response.status > 299) return { name: sessionOrgName, logo: null };
  const org = normalizeOrgIdentity(await response.json());
  const name = org.name || sessionOrgName;
  const logo = org.logo ? await loadLogo(org.logo, deps, signal) : null;
  return { name, logo };
}
