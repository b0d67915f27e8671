// Build settings of the interface: the service's URLs. Inside the shell they come from the
// build's configuration as the shell reports it; a page running without the shell (Vite's
// dev server, tests) uses Vite variables or the local stand-in service's defaults.

import { shellConfig } from './shell';

export interface AppConfig {
  /** The service's API base URL (path /api), without a trailing slash. */
  apiBaseUrl: string;
  /** The MCP resource URL the sign-in flow discovers the authorization server from. */
  mcpUrl: string;
  /** Origin of the service's web app (links, sign-up page). */
  webAppOrigin: string;
  /** Origin of the public site (pricing page). */
  siteOrigin: string;
}

const DEV_ORIGIN = 'http://localhost:3001';

function setting(...candidates: unknown[]): string {
  const found = candidates.find((c): c is string => typeof c === 'string' && c.trim() !== '');
  return (found ?? '').trim().replace(/\/+$/, '');
}

export function appConfig(): AppConfig {
  let shell: Partial<ReturnType<typeof shellConfig>> = {};
  try {
    shell = shellConfig() ?? {};
  } catch {
    shell = {};
  }
  const env: Record<string, unknown> = import.meta.env ?? {};
  return {
    apiBaseUrl: setting(shell?.apiBaseUrl, env.VITE_BREVORA_API_BASE_URL, `${DEV_ORIGIN}/api`),
    mcpUrl: setting(shell?.mcpUrl, env.VITE_BREVORA_MCP_URL, `${DEV_ORIGIN}/mcp`),
    webAppOrigin: setting(shell?.webOrigin, env.VITE_BREVORA_WEB_APP_ORIGIN, DEV_ORIGIN),
    siteOrigin: setting(shell?.siteOrigin, env.VITE_BREVORA_SITE_ORIGIN, DEV_ORIGIN),
  };
}
