// Build settings of the interface: the service's URLs. Inside the shell they come from the
// build's configuration as the shell reports it, and a missing one is an error: the page must
// never quietly talk to a development service. A page running without the shell (Vite's dev
// server, tests) uses Vite variables or the local stand-in service's defaults.

import { isInShell, shellConfig, type ShellConfig } from './shell/shell';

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

/** The shell's settings; throws, naming the first one, when the shell gave it no value. */
function fromShell(shell: Partial<ShellConfig> | undefined): AppConfig {
  const need = (name: keyof ShellConfig): string => {
    const value = setting(shell?.[name]);
    if (!value) {
      throw new Error(`The desktop shell gave the interface no "${name}" setting.`);
    }
    return value;
  };
  return {
    apiBaseUrl: need('apiBaseUrl'),
    mcpUrl: need('mcpUrl'),
    webAppOrigin: need('webOrigin'),
    siteOrigin: need('siteOrigin'),
  };
}

export function appConfig(): AppConfig {
  if (isInShell()) return fromShell(shellConfig());
  const env: Record<string, unknown> = import.meta.env ?? {};
  return {
    apiBaseUrl: setting(env.VITE_BREVORA_API_BASE_URL, `${DEV_ORIGIN}/api`),
    mcpUrl: setting(env.VITE_BREVORA_MCP_URL, `${DEV_ORIGIN}/mcp`),
    webAppOrigin: setting(env.VITE_BREVORA_WEB_APP_ORIGIN, DEV_ORIGIN),
    siteOrigin: setting(env.VITE_BREVORA_SITE_ORIGIN, DEV_ORIGIN),
  };
}
