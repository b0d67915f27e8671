// Helpers for suites and benchmarks that work in the signed-in window: the local service on its
// build-time address, a home with its own keyring, a session issued by the service, and real
// clicks and keys through WebDriver. Free of the test runner, so benchmarks load it too; the
// suites' set-up hooks are in signedIn.ts.
import { execFileSync } from 'node:child_process';
import { mkdirSync, mkdtempSync, rmSync, existsSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { App, appProcesses, waitFor, type WindowLabel } from './harness';
import { startKeyring, type Keyring } from './keyring';

// The app's build fixes the service's address; a build for another port names it here.
export const SERVICE_PORT = Number(process.env.BREVORA_E2E_SERVICE_PORT ?? 3001);
export const SERVICE = `http://localhost:${SERVICE_PORT}`;
// Imported by name at run time so the type check does not pull in the service.
const SERVICE_MODULE = 'devservice';

export interface DevService {
  url: string;
  close(): Promise<void>;
}

/**
 * Starts the local service with its admin API; waits for another run to free the port. `extra`
 * adds to its configuration (an `updatesDir`, for one).
 */
export async function startService(waitMs = 280_000, extra: object = {}): Promise<DevService> {
  const mod = (await import(/* @vite-ignore */ SERVICE_MODULE)) as {
    startDevService(config: object): Promise<DevService>;
  };
  return waitFor(
    `port ${SERVICE_PORT} for the local service`,
    () => mod.startDevService({ port: SERVICE_PORT, dbPath: ':memory:', admin: true, ...extra }),
    waitMs,
    1_000,
  );
}

export async function admin<T = unknown>(path: string, body: unknown = {}, method = 'POST') {
  const res = await fetch(`${SERVICE}/__admin${path}`, {
    method,
    headers: { 'content-type': 'application/json' },
    body: method === 'GET' ? undefined : JSON.stringify(body),
  });
  if (!res.ok) throw new Error(`admin ${path}: HTTP ${res.status} ${await res.text()}`);
  const text = await res.text();
  return (text ? JSON.parse(text) : undefined) as T;
}

export interface Issued {
  access_token: string;
  expires_in: number;
  org_id: string;
  org_name: string;
  user_id: string;
  email: string;
}

/** The service's REST API as the signed-in user. */
export async function api<T = unknown>(
  token: string,
  path: string,
  init: { method?: string; body?: unknown } = {},
): Promise<T> {
  const res = await fetch(`${SERVICE}/api${path}`, {
    method: init.method ?? 'GET',
    headers: { authorization: `Bearer ${token}`, 'content-type': 'application/json' },
    body: init.body === undefined ? undefined : JSON.stringify(init.body),
  });
  if (!res.ok) throw new Error(`${path}: HTTP ${res.status} ${await res.text()}`);
  const text = await res.text();
  return (text ? JSON.parse(text) : undefined) as T;
}

/** A home with its own session bus and unlocked keyring, kept across app restarts. */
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
      BREVORA_OPENER: 'true',
      // The service's address for the app, so runs side by side can each have their own port.
      BREVORA_TEST_DEV_API_ORIGIN: SERVICE,
      ...extra,
    };
  }

  start(env: Record<string, string> = {}) {
    return App.start({ env: { ...this.env, ...env } });
  }

  async close() {
    await this.keyring?.stop();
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

/**
 * Saves a session issued by the service in the keyring, as a finished sign-in would, and makes
 * its workspace active. `request` goes to the service's token issuer (another user's `email`).
 */
export async function seedSession(app: App, request: object = {}): Promise<Issued> {
  const issued = await admin<Issued>('/tokens', request);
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

/** Signs the app in without the browser, then reloads the main window with `settings`. */
export async function signIn(app: App, settings: object = {}): Promise<Issued> {
  const issued = await seedSession(app);
  await reload(app, settings);
  return issued;
}

/** Reloads the main window's page, first storing `storage` entries (JSON-encoded unless text). */
export async function reloadWithStorage(app: App, storage: Record<string, unknown> = {}) {
  // The old page stays "complete" until the new one replaces it, so it is marked: only a page
  // without the mark is the reloaded one.
  await app.exec(
    'main',
    `for (const [k, v] of Object.entries(arguments[0])) {
       localStorage.setItem(k, typeof v === 'string' ? v : JSON.stringify(v));
     }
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

/** Reloads the main window's page, with `settings` as the stored settings when given. */
export function reload(app: App, settings?: object) {
  return reloadWithStorage(app, settings ? { 'brevora.settings': settings } : {});
}

export const bodyText = (app: App, label: WindowLabel = 'main') =>
  app.exec<string>(label, 'return document.body.innerText');

export function waitForText(app: App, text: string, label: WindowLabel = 'main', ms = 20_000) {
  return waitFor(
    `"${text}" in the ${label} window`,
    async () => (await bodyText(app, label)).includes(text),
    ms,
    150,
  );
}

export function waitForNoText(app: App, text: string, label: WindowLabel = 'main', ms = 20_000) {
  return waitFor(
    `"${text}" to leave the ${label} window`,
    async () => !(await bodyText(app, label)).includes(text),
    ms,
    150,
  );
}

/**
 * Marks the first element matching `selector` whose accessible name (aria-label, else text) is
 * `name`, inside the first match of `within` when given; true when one was found.
 */
export function mark(
  app: App,
  selector: string,
  name: string | null,
  within: string | null = null,
  label: WindowLabel = 'main',
) {
  return app.exec<boolean>(
    label,
    `document.querySelectorAll('[data-e2e]').forEach((e) => e.removeAttribute('data-e2e'));
     const root = arguments[2] ? document.querySelector(arguments[2]) : document;
     if (!root) return false;
     const el = [...root.querySelectorAll(arguments[0])].find((x) => {
       if (arguments[1] === null) return true;
       const n = x.getAttribute('aria-label') ?? x.textContent.trim();
       return n === arguments[1];
     });
     if (!el) return false;
     el.setAttribute('data-e2e', '1');
     el.scrollIntoView({ block: 'center' });
     return true;`,
    selector,
    name,
    within,
  );
}

/**
 * Clicks the first `selector` element whose `part` child reads `text` (a sidebar entry by its
 * label, say, when counts follow the label), waiting for it to appear.
 */
export async function clickByPart(
  app: App,
  selector: string,
  part: string,
  text: string,
  label: WindowLabel = 'main',
) {
  await waitFor(
    `"${text}" to click`,
    () =>
      app.exec<boolean>(
        label,
        `document.querySelectorAll('[data-e2e]').forEach((e) => e.removeAttribute('data-e2e'));
         const el = [...document.querySelectorAll(arguments[0])].find(
           (x) => x.querySelector(arguments[1])?.textContent.trim() === arguments[2]);
         if (!el) return false;
         el.setAttribute('data-e2e', '1');
         el.scrollIntoView({ block: 'center' });
         return true;`,
        selector,
        part,
        text,
      ),
    10_000,
    100,
  );
  await clickMarked(app, label);
}

/** A real click on the marked element, through WebDriver. */
export async function clickMarked(app: App, label: WindowLabel = 'main') {
  const id = await app.element(label, '[data-e2e]');
  await app.wd(label, `/element/${id}/click`, 'POST', {});
}

/** Clicks the button named `name` (inside `within`), waiting for it to appear. */
export async function click(
  app: App,
  name: string,
  within: string | null = null,
  label: WindowLabel = 'main',
  selector = 'button, [role="tab"], [role="checkbox"], input[type="checkbox"]',
) {
  await waitFor(`"${name}" to click`, () => mark(app, selector, name, within, label), 10_000, 100);
  await clickMarked(app, label);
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

/** Drags the element matching `selector` sideways by `dx` pixels with a real pointer. */
export async function dragBy(app: App, selector: string, dx: number, label: WindowLabel = 'main') {
  const at = await app.exec<{ x: number; y: number }>(
    label,
    `const r = document.querySelector(arguments[0]).getBoundingClientRect();
     return { x: Math.round(r.left + r.width / 2), y: Math.round(r.top + r.height / 2) };`,
    selector,
  );
  const move = (x: number) => ({
    type: 'pointerMove',
    origin: 'viewport',
    x,
    y: at.y,
    duration: 50,
  });
  await app.wd(label, '/actions', 'POST', {
    actions: [
      {
        type: 'pointer',
        id: 'mouse',
        parameters: { pointerType: 'mouse' },
        actions: [
          { ...move(at.x), duration: 0 },
          { type: 'pointerDown', button: 0 },
          move(at.x + Math.round(dx / 2)),
          move(at.x + dx),
          { type: 'pointerUp', button: 0 },
        ],
      },
    ],
  });
  await app.wd(label, '/actions', 'DELETE');
}

/** Keys through WebDriver's key actions: each entry a character or a WebDriver key code. */
export async function press(app: App, keys: string[], label: WindowLabel = 'main') {
  const actions = keys.flatMap((k) => [
    { type: 'keyDown', value: k },
    { type: 'keyUp', value: k },
  ]);
  await app.wd(label, '/actions', 'POST', {
    actions: [{ type: 'key', id: 'keyboard', actions }],
  });
}

export const KEY = { escape: '\uE00C', enter: '\uE007', tab: '\uE004', control: '\uE009' };

/** Holds `modifier` down while pressing `key` (Ctrl+K: `chord(app, KEY.control, 'k')`). */
export async function chord(app: App, modifier: string, key: string, label: WindowLabel = 'main') {
  await app.wd(label, '/actions', 'POST', {
    actions: [
      {
        type: 'key',
        id: 'keyboard',
        actions: [
          { type: 'keyDown', value: modifier },
          { type: 'keyDown', value: key },
          { type: 'keyUp', value: key },
          { type: 'keyUp', value: modifier },
        ],
      },
    ],
  });
  await app.wd(label, '/actions', 'DELETE');
}

/** The X clipboard's text, read by another X client as a paste into another program would. */
export function readClipboard(app: App): string {
  return execFileSync('xclip', ['-o', '-selection', 'clipboard'], { env: app.env }).toString();
}

/** Types into the element matching `selector`, as the user would. */
export async function typeInto(
  app: App,
  selector: string,
  text: string,
  label: WindowLabel = 'main',
) {
  const id = await app.element(label, selector);
  await app.wd(label, `/element/${id}/value`, 'POST', { text });
}

/** Ends the app at once (SIGKILL), as a crash or a power cut would. */
export async function killHard(app: App) {
  for (const pid of appProcesses()) {
    try {
      process.kill(pid, 'SIGKILL');
    } catch {
      // Already gone.
    }
  }
  await waitFor('the app to die', () => appProcesses().length === 0, 10_000, 100);
  await app.stop().catch(() => {});
}

/** The section headings of the task list, as shown. */
export const sectionTitles = (app: App) =>
  app.exec<string[]>(
    'main',
    `return [...document.querySelectorAll('.task-section-title, .completed-toggle')]
       .map((h) => h.textContent.replace(/^›/, '').trim())`,
  );

export function xdotool(app: App, ...args: string[]) {
  return execFileSync('xdotool', args, { env: app.env }).toString();
}

export function waitForElement(
  app: App,
  selector: string,
  ms = 20_000,
  label: WindowLabel = 'main',
) {
  return waitFor(
    `${selector} in the ${label} window`,
    () => app.exec<boolean>(label, 'return !!document.querySelector(arguments[0])', selector),
    ms,
    150,
  );
}

export function waitForNoElement(
  app: App,
  selector: string,
  ms = 20_000,
  label: WindowLabel = 'main',
) {
  return waitFor(
    `${selector} to leave the ${label} window`,
    () => app.exec<boolean>(label, 'return !document.querySelector(arguments[0])', selector),
    ms,
    150,
  );
}

/** The fault rules the service has not used up yet. */
export const pendingFaults = () =>
  admin<{ path: string; remaining: number }[]>('/faults', {}, 'GET');
export const clearFaults = () => admin('/faults', {}, 'DELETE');

/** The service's REST API as one user, by method. */
export function apiAs(token: string) {
  return {
    get: <T>(path: string) => api<T>(token, path),
    post: <T>(path: string, body: unknown = {}) => api<T>(token, path, { method: 'POST', body }),
    put: <T>(path: string, body: unknown) => api<T>(token, path, { method: 'PUT', body }),
  };
}

export interface SignedIn {
  app: App;
  issued: Issued;
  api: ReturnType<typeof apiAs>;
  stop(): Promise<void>;
}

/** The app in its own home, signed in as the demo user, with `settings` stored. */
export async function startSignedIn(settings: object = {}): Promise<SignedIn> {
  const desk = new Desk();
  await desk.open();
  const app = await desk.start();
  const issued = await signIn(app, settings);
  return {
    app,
    issued,
    api: apiAs(issued.access_token),
    async stop() {
      await app.stop();
      await desk.close();
    },
  };
}

/** A 2×2 PNG, as a screenshot tool would put it on the clipboard. */
export const PNG_BASE64 =
  'iVBORw0KGgoAAAANSUhEUgAAAAIAAAACCAIAAAD91JpzAAAAFklEQVR4nGP4z8DAwMDAxMDAwMDAAAANHQEDasKb6QAAAABJRU5ErkJggg==';

/** A file on the pasted clipboard: PNG bytes, or `size` zero bytes when no bytes are given. */
export interface PastedFile {
  name: string;
  base64?: string;
  size?: number;
}

/** Pastes image files into the element, as the web view hands pasted screenshots over. */
export function pasteFiles(app: App, selector: string, files: PastedFile[]) {
  return app.exec<boolean>(
    'main',
    `const [css, files] = arguments;
     const data = new DataTransfer();
     for (const f of files) {
       const bytes = f.base64
         ? Uint8Array.from(atob(f.base64), (c) => c.charCodeAt(0))
         : new Uint8Array(f.size);
       data.items.add(new File([bytes], f.name, { type: 'image/png' }));
     }
     const target = document.querySelector(css);
     target.focus();
     target.dispatchEvent(
       new ClipboardEvent('paste', { clipboardData: data, bubbles: true, cancelable: true }),
     );
     return true;`,
    selector,
    files,
  );
}

/** The settings record the main window stored. */
export const storedSettings = <T = Record<string, unknown>>(app: App) =>
  app.exec<T>('main', `return JSON.parse(localStorage.getItem('brevora.settings') || '{}')`);
