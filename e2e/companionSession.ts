// A signed-in main window against the local service: the service on its build-time port, a home
// with its own session bus and keyring kept across app restarts, a session issued by the service
// without the browser, and small page helpers.
import { mkdirSync, mkdtempSync, existsSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { App, waitFor } from './harness';
import { startKeyring, type Keyring } from './keyring';

export const SERVICE_PORT = 3001;
export const SERVICE = `http://localhost:${SERVICE_PORT}`;
// Imported by name at run time so the type check does not pull in the service.
const SERVICE_MODULE = 'devservice';

export interface DevService {
  url: string;
  close(): Promise<void>;
}

export interface Issued {
  access_token: string;
  expires_in: number;
  org_id: string;
  org_name: string;
  user_id: string;
  email: string;
}

/** Starts the local service in this process once the port is free (another run may hold it). */
export async function startLocalService(waitMs = 600_000): Promise<DevService> {
  const mod = (await import(/* @vite-ignore */ SERVICE_MODULE)) as {
    startDevService(config: object): Promise<DevService>;
  };
  return waitFor(
    `port ${SERVICE_PORT} for the local service`,
    () => mod.startDevService({ port: SERVICE_PORT, dbPath: ':memory:', admin: true }),
    waitMs,
    1_000,
  );
}

export async function admin<T = unknown>(path: string, body: unknown = {}): Promise<T> {
  const res = await fetch(`${SERVICE}/__admin${path}`, {
    method: 'POST',
    headers: { 'content-type': 'application/json' },
    body: JSON.stringify(body),
  });
  if (!res.ok) throw new Error(`admin ${path}: HTTP ${res.status} ${await res.text()}`);
  const text = await res.text();
  return (text ? JSON.parse(text) : undefined) as T;
}

/** Calls the service's API with a token, as another client of the service would. */
export async function api<T = unknown>(
  token: string,
  method: string,
  path: string,
  body?: unknown,
): Promise<T> {
  const res = await fetch(`${SERVICE}/api${path}`, {
    method,
    headers: { authorization: `Bearer ${token}`, 'content-type': 'application/json' },
    body: body === undefined ? undefined : JSON.stringify(body),
  });
  if (!res.ok) throw new Error(`${method} ${path}: HTTP ${res.status} ${await res.text()}`);
  return (await res.json()) as T;
}

/** A home with its own session bus and an unlocked keyring, kept across app restarts. */
export class Desk {
  readonly home = mkdtempSync(join(tmpdir(), 'brevora-desk-'));
  env: Record<string, string> = {};
  private keyring?: Keyring;

  async open(extra: Record<string, string> = {}) {
    for (const d of ['config', 'data', 'cache', 'runtime']) {
      mkdirSync(join(this.home, d), { recursive: true, mode: 0o700 });
    }
    this.keyring = await startKeyring();
    this.env = {
      HOME: this.home,
      XDG_CONFIG_HOME: join(this.home, 'config'),
      XDG_DATA_HOME: join(this.home, 'data'),
      XDG_CACHE_HOME: join(this.home, 'cache'),
      XDG_RUNTIME_DIR: join(this.home, 'runtime'),
      ...this.keyring.env,
      ...extra,
    };
  }

  start(env: Record<string, string> = {}) {
    return App.start({ env: { ...this.env, ...env } });
  }

  async close() {
    await this.keyring?.stop();
    // The web view's helper processes may still be writing their last files for a moment.
    await waitFor(
      'the test home to go',
      () => {
        rmSync(this.home, { recursive: true, force: true });
        return !existsSync(this.home);
      },
      10_000,
      200,
    );
  }
}

/** Saves a session issued by the service in the keyring and makes its workspace active. */
export async function seedSession(app: App, body: object = {}): Promise<Issued> {
  const issued = await admin<Issued>('/tokens', body);
  await app.invoke('main', 'save_token', {
    token: {
      access_token: issued.access_token,
      expires_at: Date.now() + issued.expires_in * 1000,
      org_id: issued.org_id,
      org_name: issued.org_name,
      user_id: issued.user_id,
      email: issued.email,
      client_id: 'seeded',
    },
  });
  await app.invoke('main', 'set_active_org', { orgId: issued.org_id });
  return issued;
}

/** Reloads the main window's page, first storing `storage` entries (JSON-encoded objects). */
export async function reload(app: App, storage: Record<string, unknown> = {}) {
  await app.exec(
    'main',
    `for (const [k, v] of Object.entries(arguments[0])) {
       localStorage.setItem(k, typeof v === 'string' ? v : JSON.stringify(v));
     }
     location.reload();`,
    storage,
  );
  await waitFor('the page to unload', async () => {
    try {
      return (await app.exec<string>('main', 'return document.readyState')) !== 'complete';
    } catch {
      return true;
    }
  }).catch(() => undefined);
  await waitFor('the page to load', () =>
    app.exec<boolean>('main', 'return document.readyState === "complete"'),
  );
}

export const bodyText = (app: App) => app.exec<string>('main', 'return document.body.innerText');

export function waitForText(app: App, text: string, timeoutMs = 20_000) {
  return waitFor(
    `"${text}" on the main window`,
    async () => (await bodyText(app)).includes(text),
    timeoutMs,
    200,
  );
}

/** Clicks the first button whose text or accessible label is `name`; false when there is none. */
export function clickButton(app: App, name: string) {
  return app.exec<boolean>(
    'main',
    `const b = [...document.querySelectorAll('button')].find(
       (x) => x.textContent.trim() === arguments[0] || x.getAttribute('aria-label') === arguments[0]);
     if (!b) return false;
     b.click();
     return true;`,
    name,
  );
}
