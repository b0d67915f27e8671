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

export { reloadWithStorage as reload } from './desk';

export const bodyText = (app: App) => app.exec<string>('main', 'return document.body.innerText');

export function waitForText(app: App, text: string, timeoutMs = 20_000) {
  return waitFor(
    `"${text}" on the main window`,
    async () => (await bodyText(app)).includes(text),
    timeoutMs,
    200,
  );
}
