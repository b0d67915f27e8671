// Build settings of the interface. The build passes them as Vite variables; the development
// defaults point at the local stand-in service.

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

function setting(value: unknown, fallback: string): string {
  return (typeof value === 'string' && value.trim() !== '' ? value.trim() : fallback).replace(
    /\/+$/,
    '',
  );
}

function readConfig(): AppConfig {
  const env: Record<string, unknown> = import.meta.env ?? {};
  return {
    apiBaseUrl: setting(env.VITE_BREVORA_API_BASE_URL, `${DEV_ORIGIN}/api`),
    mcpUrl: setting(env.VITE_BREVORA_MCP_URL, `${DEV_ORIGIN}/mcp`),
    webAppOrigin: setting(env.VITE_BREVORA_WEB_APP_ORIGIN, DEV_ORIGIN),
    siteOrigin: setting(env.VITE_BREVORA_SITE_ORIGIN, DEV_ORIGIN),
  };
}

export const appConfig: Readonly<AppConfig> = Object.freeze(readConfig());
