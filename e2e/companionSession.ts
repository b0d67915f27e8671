// A signed-in main window against the local service: the service on its build-time port, a home
// with its own session bus and keyring kept across app restarts, a session issued by the service
// without the browser, and small page helpers.
import { App, waitFor } from './harness';

// The service, the admin API and the test home are the signed-in suites' own.
export {
  SERVICE,
  SERVICE_PORT,
  Desk,
  admin,
  api,
  clickButton,
  seedSession,
  type DevService,
  type Issued,
} from './signedIn';

/** Reloads the main window's page, first storing `storage` entries (JSON-encoded objects). */
export async function reload(app: App, storage: Record<string, unknown> = {}) {
  await app.exec(
    'main',
    `for (const [k, v] of Object.entries(arguments[0])) {
       localStorage.setItem(k, typeof v === 'string' ? v : JSON.stringify(v));
     }
     // The old page stays "complete" until the new one replaces it: only one without the
     // mark is the reloaded page.
     window.__e2eOldPage = true;
     location.reload();`,
    storage,
  );
  await waitFor('the page to load', () =>
    app
      .exec<boolean>('main', 'return !window.__e2eOldPage && document.readyState === "complete"')
      .catch(() => false),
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
