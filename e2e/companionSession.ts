// A signed-in main window against the local service: the service on its build-time port, a home
// with its own session bus and keyring kept across app restarts, a session issued by the service
// without the browser, and small page helpers.
import { App, waitFor } from './harness';
import { SERVICE, startService, admin, type Issued } from './signedIn';

// The service, the admin API and the test home are the signed-in suites' own.
export { SERVICE, SERVICE_PORT, Desk, admin, type DevService, type Issued } from './signedIn';

/** Starts the local service once the port is free (another run may hold it for long). */
export const startLocalService = (waitMs = 600_000) => startService(waitMs);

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
