// At home on the desktop: the dark style and reduced motion a stand-in Settings portal publishes
// on the app's private bus, followed live.
import { describe, expect, it } from 'vitest';
import { sleep, waitFor, type App } from './harness';
import { SettingsPortal, type PortalStart } from './desktopPeers';
import { reload, seedSession, waitForText, type Issued } from './companionSession';
import { useDeskPerTest } from './signedIn';
import { saveScreenshot } from './views';

const SUITE = 'desktop';
const SETTINGS_KEY = 'brevora.settings';

let app: App | undefined;
let portal: SettingsPortal | undefined;
let portalStart: PortalStart | null = {};

const desk = useDeskPerTest(
  async () => {
    await app?.stop();
    app = undefined;
    await portal?.stop();
    portal = undefined;
  },
  { waitMs: 600_000 },
);

/** The app with the stand-in portal (as `portalStart` says) on its bus, signed in. */
async function signedIn(settings: object, env: Record<string, string> = {}): Promise<Issued> {
  if (portalStart) portal = await SettingsPortal.start(desk().env, portalStart);
  app = await desk().start(env);
  await waitForText(app, 'Create an account');
  const issued = await seedSession(app);
  await app.setWindowSize('main', 1280, 820);
  await reload(app, { [SETTINGS_KEY]: settings });
  await waitForText(app, issued.org_name);
  return issued;
}

const pageIsDark = (a: App) =>
  a.exec<boolean>(
    'main',
    `return document.documentElement.classList.contains('dark') &&
       matchMedia('(prefers-color-scheme: dark)').matches`,
  );
const pageIsLight = (a: App) =>
  a.exec<boolean>(
    'main',
    `return !document.documentElement.classList.contains('dark') &&
       !matchMedia('(prefers-color-scheme: dark)').matches`,
  );

describe("the desktop's dark style", () => {
  it('the "System" theme follows the portal live; "Light" stays light', async () => {
    portalStart = { colorScheme: 1 };
    await signedIn({ theme: 'system' });
    await waitFor('the dark style read at start', () => pageIsDark(app!), 5_000);
    await saveScreenshot(app!, SUITE, 'system-portal-dark-at-start');

    await portal!.set('color-scheme', 0);
    await waitFor('light after "no preference"', () => pageIsLight(app!), 1_000);
    await saveScreenshot(app!, SUITE, 'system-portal-no-preference');

    await portal!.set('color-scheme', 1);
    await waitFor('dark again', () => pageIsDark(app!), 1_000);
    await saveScreenshot(app!, SUITE, 'system-portal-dark-again');
    expect(await portal!.reads()).toContain('ReadOne color-scheme');

    await reload(app!, { [SETTINGS_KEY]: { theme: 'light' } });
    await waitFor('the stored light theme', () =>
      app!.exec<boolean>('main', `return !document.documentElement.classList.contains('dark')`),
    );
    await portal!.set('color-scheme', 0);
    await portal!.set('color-scheme', 1);
    await sleep(1_000);
    expect(
      await app!.exec<boolean>(
        'main',
        `return document.documentElement.classList.contains('dark')`,
      ),
    ).toBe(false);
    await saveScreenshot(app!, SUITE, 'light-stored-portal-dark');
  });
});
