// At home on the desktop: the dark style and reduced motion a stand-in Settings portal publishes
// on the app's private bus, followed live; desktop notifications a click leads somewhere from,
// on a recording notification server.
import { execFileSync } from 'node:child_process';
import { existsSync, mkdirSync, mkdtempSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { describe, expect, it } from 'vitest';
import { App, sleep, waitFor } from './harness';
import { SettingsPortal, type PortalStart } from './desktopPeers';
import { NotifyPeer } from './notifyPeer';
import { admin, api, reload, seedSession, waitForText, type Issued } from './companionSession';
import { useDeskPerTest } from './signedIn';
import { SCREENS, saveScreenshot } from './views';
import { captureWindow } from './xwd';
import { endGroup, spawnGroup } from './processGroup';

const SUITE = 'desktop';
const SETTINGS_KEY = 'brevora.settings';

let app: App | undefined;
let portal: SettingsPortal | undefined;
let portalStart: PortalStart | null = {};
let notifier: NotifyPeer | undefined;
let notifierCaps: string[] | null = null;

const desk = useDeskPerTest(
  async () => {
    await app?.stop();
    app = undefined;
    await portal?.stop();
    portal = undefined;
    await notifier?.stop();
    notifier = undefined;
  },
  { waitMs: 600_000 },
);

/** The app with the stand-in portal (as `portalStart` says) on its bus, signed in. */
async function signedIn(
  settings: object,
  env: Record<string, string> = {},
  size: [number, number] | null = [1280, 820],
): Promise<Issued> {
  if (portalStart) portal = await SettingsPortal.start(desk().env, portalStart);
  if (notifierCaps) {
    notifier = await NotifyPeer.start(desk().env);
    await notifier.advertise(notifierCaps);
  }
  app = await desk().start(env);
  await waitForText(app, 'Create an account');
  const issued = await seedSession(app);
  if (size) await app.setWindowSize('main', ...size);
  await reload(app, { [SETTINGS_KEY]: settings });
  await waitForText(app, issued.org_name);
  return issued;
}

/** A virtual screen of its own, with a window manager, for a run that needs more room. */
async function startScreen(width: number, height: number) {
  let n = 140;
  while (existsSync(`/tmp/.X11-unix/X${n}`) || existsSync(`/tmp/.X${n}-lock`)) n++;
  const display = `:${n}`;
  const xvfb = spawnGroup(
    'Xvfb',
    [display, '-screen', '0', `${width}x${height}x24`, '-nolisten', 'tcp'],
    {
      stdio: 'ignore',
    },
  );
  await waitFor('the screen', () => existsSync(`/tmp/.X11-unix/X${n}`), 10_000, 50);
  const home = mkdtempSync(join(tmpdir(), 'brevora-wm-'));
  const env: NodeJS.ProcessEnv = { ...process.env, DISPLAY: display, HOME: home };
  delete env.DBUS_SESSION_BUS_ADDRESS;
  const wm = spawnGroup('openbox', ['--sm-disable'], { env, stdio: 'ignore' });
  await sleep(500);
  return {
    display,
    async stop() {
      await endGroup(wm);
      await endGroup(xvfb);
      rmSync(home, { recursive: true, force: true });
    },
  };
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
    // The system frame shows the title; the page draws no title row of its own under it.
    expect(await app!.exec<boolean>('main', `return !document.querySelector('.title-bar')`)).toBe(
      true,
    );
    expect(app!.xprop('main')).toMatch(/WM_NAME\(\w+\) = "Brevora Tasks"/);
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

describe('notifications that lead somewhere', () => {
  interface ServiceTask {
    id: string;
    title: string;
    project: { id: string } | null;
  }

  it("a mention's notification, clicked, shows the main window on that task's detail", async () => {
    portalStart = null;
    notifierCaps = ['body', 'actions'];
    // Matching quiet hours: no quiet period, whatever the hour of the run.
    const issued = await signedIn({
      pollSeconds: 1,
      agentAlertsEnabled: false,
      quietHoursStart: 0,
      quietHoursEnd: 0,
    });
    const mine = await api<ServiceTask[]>(issued.access_token, '/tasks/mine?limit=200');
    const task = mine.find((t) => t.project)!;
    await waitForText(app!, 'Inbox');
    await sleep(2_000); // the first poll primes what is already unread
    const { ids } = await admin<{ ids: string[] }>('/notifications', {
      notifications: [
        {
          title: 'Priya mentioned you',
          body: 'Can you look at this?',
          kind: 'mention',
          taskId: task.id,
          projectId: task.project!.id,
        },
      ],
    });
    await notifier!.waitForCount(1, 20_000);
    const [shown] = notifier!.details;
    expect(shown).toMatchObject({
      summary: 'Priya mentioned you',
      actions: ['default', 'Open'],
      desktop_entry: 'com.brevora.tasks',
      app_icon: 'com.brevora.tasks',
    });

    await app!.invoke('main', 'window.hide');
    await waitFor('the main window to hide', () => !app!.isViewable('main'));
    await notifier!.invoke(shown!.id);
    await waitFor('the main window to show', () => app!.isViewable('main'), 5_000);
    await waitFor(
      "the task's detail",
      () =>
        app!.exec<boolean>(
          'main',
          `const pane = document.querySelector('aside[aria-label="Details"]');
           return !!pane && [...pane.querySelectorAll('input, textarea')].some(
             (field) => field.value === arguments[0]);`,
          task.title,
        ),
      5_000,
    );
    // As a click on its inbox row: the item is read at the service too.
    await waitFor('the item read at the service', async () => {
      const feed = await api<{ notifications: { id: string; read: boolean }[] }>(
        issued.access_token,
        '/notifications/companion',
      );
      return feed.notifications.find((n) => n.id === ids[0])?.read === true;
    });
    await saveScreenshot(app!, SUITE, 'notification-click-task-detail');
  });

  it('a server without actions gets none, with the desktop entry and icon', async () => {
    app = await App.start({
      trayHost: false,
      env: desk().env,
      beforeLaunch: async (env) => {
        notifier = await NotifyPeer.start(env);
      },
    });
    await app.invoke('main', 'notification.show', {
      title: 'An agent needs you',
      body: 'Atlas is blocked',
      target: JSON.stringify({ open: 'agents' }),
    });
    await notifier!.waitForCount(1);
    expect(notifier!.details[0]).toMatchObject({
      actions: [],
      desktop_entry: 'com.brevora.tasks',
      app_icon: 'com.brevora.tasks',
    });
  });
});

describe('motion', () => {
  /** Whether the page prefers reduced motion, and how long a 120 ms transition then takes. */
  const motion = (a: App) =>
    a.exec<{ reduce: boolean; transition: string }>(
      'main',
      `const probe = document.createElement('div');
       probe.style.transition = 'transform 120ms ease';
       document.body.append(probe);
       const transition = getComputedStyle(probe).transitionDuration;
       probe.remove();
       return { reduce: matchMedia('(prefers-reduced-motion: reduce)').matches, transition };`,
    );

  it("an older portal's reduced motion and dark style (Read only) hold in the page", async () => {
    portal = await SettingsPortal.start(desk().env, {
      legacy: true,
      colorScheme: 1,
      reducedMotion: 1,
    });
    app = await desk().start();
    await waitForText(app, 'Create an account');
    await waitFor('the dark style and reduced motion', async () => {
      const m = await motion(app!);
      return m.reduce && (await pageIsDark(app!));
    });
    expect(await motion(app)).toEqual({ reduce: true, transition: '0s' });
    expect(await portal.reads()).toEqual(
      expect.arrayContaining(['Read color-scheme', 'Read reduced-motion']),
    );
  });

  it("GTK's own animations switch, turned off, holds without a portal", async () => {
    const config = join(desk().home, 'config', 'gtk-3.0');
    mkdirSync(config, { recursive: true });
    writeFileSync(join(config, 'settings.ini'), '[Settings]\ngtk-enable-animations=false\n');
    app = await desk().start();
    await waitForText(app, 'Create an account');
    expect(await motion(app)).toEqual({ reduce: true, transition: '0s' });
  });

  it('animations on: transitions keep their length', async () => {
    app = await desk().start();
    await waitForText(app, 'Create an account');
    expect(await motion(app)).toEqual({ reduce: false, transition: '0.12s' });
  });
});

describe('a high-density screen (GDK_SCALE=2)', () => {
  /** Logical size and density as the page sees them, and the X window's size in pixels. */
  const sizes = async (a: App, label: 'main' | 'quickadd') => {
    const page = await a.exec<{ width: number; height: number; ratio: number }>(
      label,
      'return { width: innerWidth, height: innerHeight, ratio: devicePixelRatio }',
    );
    const info = execFileSync('xwininfo', ['-id', a.xid(label)], { env: a.env }).toString();
    const pixels = [Number(/Width: (\d+)/.exec(info)![1]), Number(/Height: (\d+)/.exec(info)![1])];
    return { ...page, pixels };
  };

  /** WebDriver's PNG and the display's own (xwd, with the frame) of a window. */
  const shoot = async (a: App, label: 'main' | 'quickadd', name: string) => {
    mkdirSync(join(SCREENS, SUITE), { recursive: true });
    const shot = await a.screenshot(label);
    writeFileSync(join(SCREENS, SUITE, `${name}-webdriver.png`), shot);
    const display = captureWindow(a.xid(label), a.env);
    writeFileSync(join(SCREENS, SUITE, `${name}-display.png`), display.png);
    // A PNG's width and height sit at bytes 16 and 20.
    return { shot: [shot.readUInt32BE(16), shot.readUInt32BE(20)], display };
  };

  it('the windows keep their logical sizes and draw sharp at twice the pixels', async () => {
    // A screen large enough for the main window's 1200 x 820 at twice the pixels.
    const screen = await startScreen(3840, 2160);
    try {
      portalStart = null;
      await signedIn(
        { theme: 'light', lastAgentBriefSeenAt: Date.now() },
        { GDK_SCALE: '2', DISPLAY: screen.display },
        null,
      );
      expect(await sizes(app!, 'main')).toEqual({
        width: 1200,
        height: 820,
        ratio: 2,
        pixels: [2400, 1640],
      });
      const main = await shoot(app!, 'main', 'scale2-main');
      expect(main.shot).toEqual([2400, 1640]);

      execFileSync('xdotool', ['key', 'ctrl+shift+space'], { env: app!.env });
      await waitFor('quick add', () => app!.isViewable('quickadd'));
      await waitFor('the quick-add field', () =>
        app!.exec<boolean>('quickadd', 'return !!document.querySelector(".qa-input")'),
      );
      expect(await sizes(app!, 'quickadd')).toEqual({
        width: 520,
        height: 150,
        ratio: 2,
        pixels: [1040, 300],
      });
      await shoot(app!, 'quickadd', 'scale2-quick-add');
    } finally {
      await app?.stop();
      app = undefined;
      await screen.stop();
    }
  });
});
