// The app on GTK's Wayland backend under a headless compositor: the quick-add shortcut through
// the desktop portal (a stand-in on the app's bus), its failure path without one, and the tray.
import { afterAll, afterEach, beforeAll, describe, expect, it } from 'vitest';
import { App, sleep, waitFor, type WindowLabel } from './harness';
import { click, Desk, seedSession, signIn, useDesk, waitForText } from './signedIn';
import { PortalPeer, SniProbe } from './trayPeers';
import { startCompositor, type Compositor } from './wayland';

let compositor: Compositor;
let app: App | undefined;
let portal: PortalPeer | undefined;
let probe: SniProbe | undefined;
beforeAll(async () => {
  compositor = await startCompositor();
});
afterEach(async () => {
  portal?.stop();
  probe?.stop();
  await app?.stop();
  app = portal = probe = undefined;
});
afterAll(() => compositor?.stop());

const UNAVAILABLE =
  /\[brevora-tasks\] quick-add hotkey unavailable \(CmdOrCtrl\+Shift\+Space\): (.+)\n/;
/** What hotkey_status answers once the shortcut is lost for `reason`. */
const failure = (reason: string) => ({ accelerator: 'CmdOrCtrl+Shift+Space', reason });

/** Whether a window is shown, as its page sees it (there is no X server to ask). */
const shown = (a: App, label: WindowLabel) =>
  a.exec<boolean>(label, 'return document.visibilityState === "visible"');

/** Whether the quick-add field holds the focus of a focused page. */
const focusedField = (a: App) =>
  a.exec<boolean>(
    'quickadd',
    `const el = document.activeElement;
     return document.hasFocus() && el instanceof HTMLInputElement && !!el.closest('.qaw');`,
  );

function startOnWayland(options: Parameters<typeof App.start>[0] = {}) {
  return App.start({ ...options, env: { ...options.env, ...compositor.env } });
}

/** The app in `desk`'s home with the stand-in portal on its bus (in `portal`). */
function startWithPortal(desk: Desk) {
  return startOnWayland({
    env: desk.env,
    beforeLaunch: async (env) => {
      portal = await PortalPeer.launch(env);
    },
  });
}

describe('quick-add shortcut through the desktop portal', () => {
  const desk = useDesk();

  it('binds Control+Shift+Space; Activated shows quickadd with its field focused', async () => {
    app = await startWithPortal(desk());
    expect(await portal!.binding()).toEqual({
      app_id: 'com.brevora.tasks',
      session: expect.stringMatching(
        /^\/org\/freedesktop\/portal\/desktop\/session\/\d+_\d+\/\w+$/,
      ),
      shortcuts: [
        {
          id: 'quick-add',
          description: 'Show the quick-add window',
          preferred_trigger: 'CTRL+SHIFT+space',
        },
      ],
    });
    expect(await app.invoke('main', 'hotkey_status')).toBe(null);
    await seedSession(app);
    expect(await shown(app, 'quickadd')).toBe(false);

    await portal!.activate('e2e-activation-token');
    await waitFor('quickadd to show', () => shown(app!, 'quickadd'), 15_000);
    await waitFor('the quick-add field to have the focus', () => focusedField(app!), 20_000, 100);

    // Hidden by the page: shown again by the next activation, focused again; a close hides it.
    await app.invoke('quickadd', 'hide_quick_add');
    await waitFor('quickadd to hide', async () => !(await shown(app!, 'quickadd')));
    expect(await shown(app, 'main')).toBe(true);
    await portal!.activate();
    await waitFor('quickadd to show again', () => shown(app!, 'quickadd'), 15_000);
    await waitFor('the field to have the focus again', () => focusedField(app!), 20_000, 100);
    await app.invoke('quickadd', 'window.close');
    await waitFor('quickadd to hide on close', async () => !(await shown(app!, 'quickadd')));
    expect(await shown(app, 'main')).toBe(true);

    expect(app.stderr()).not.toMatch(/quick-add hotkey unavailable|Gdk-CRITICAL|Gtk-CRITICAL/);
  });

  it(
    'closed, then activated at once: shown and focused each time, and it stays',
    { timeout: 180_000 },
    async () => {
      app = await startWithPortal(desk());
      await portal!.binding();
      await seedSession(app);
      const settled = async () => (await shown(app!, 'quickadd')) && (await focusedField(app!));
      await portal!.activate();
      await waitFor('quickadd shown and focused', settled, 20_000, 100);

      // The loss of the focus the closed window held can be reported after the next show; the
      // window must not take it for its own. A failed round is put right so the next one counts.
      const failed: number[] = [];
      for (let round = 1; round <= 10; round++) {
        await app.invoke('quickadd', 'window.close');
        await portal!.activate();
        const ok = await waitFor(`round ${round}`, settled, 15_000, 100).then(
          async () => {
            await sleep(1_000);
            return settled();
          },
          () => false,
        );
        if (!ok) {
          failed.push(round);
          await portal!.activate();
          await waitFor('quickadd back', settled, 15_000, 100);
        }
      }
      expect(failed).toEqual([]);
    },
  );
});

describe('a shortcut the portal takes back', () => {
  const desk = useDesk();

  it('the session closed: the failure line, hotkey_status and the settings note', async () => {
    app = await startWithPortal(desk());
    await portal!.binding();
    await signIn(app);
    await click(app, 'Settings', '.sidebar-bottom');
    await waitForText(app, 'Launch at startup');
    expect(await app.invoke('main', 'hotkey_status')).toBe(null);
    expect(app.stderr()).not.toMatch(UNAVAILABLE);

    await portal!.closeSession();
    await app.waitForStderr(UNAVAILABLE, 20_000);
    expect(UNAVAILABLE.exec(app.stderr())![1]).toBe(
      'the desktop portal closed the shortcut session',
    );
    expect(await app.invoke('main', 'hotkey_status')).toEqual(failure('revoked'));
    // The open view hears the event and words its reason; nothing is reloaded.
    await waitForText(
      app,
      'Global hotkey (CmdOrCtrl+Shift+Space) was turned off by your desktop, so it no longer opens quick add.',
    );
    // The tray still opens quick add.
    probe = await SniProbe.start(app);
    await probe.click('Quick add task');
    await waitFor('quickadd to show', () => shown(app!, 'quickadd'), 15_000);
  });
});

describe('without the shortcut', () => {
  it('no portal: the failure line and hotkey_status; the tray still opens quickadd', async () => {
    app = await startOnWayland();
    const line = await app.waitForStderr(UNAVAILABLE, 20_000);
    expect(UNAVAILABLE.exec(app.stderr())![1]).toMatch(
      /^the desktop portal offers no global shortcuts: /,
    );
    expect(line).toBe(true);
    expect(await app.invoke('main', 'hotkey_status')).toEqual(failure('no-portal'));
    expect(await app.invoke('quickadd', 'hotkey_status')).toEqual(failure('no-portal'));
    probe = await SniProbe.start(app);
    await probe.click('Quick add task');
    await waitFor('quickadd to show', () => shown(app!, 'quickadd'), 15_000);
  });

  it('the user declines: the failure line says so', async () => {
    app = await startOnWayland({
      beforeLaunch: async (env) => {
        portal = await PortalPeer.launch(env, true);
      },
    });
    await app.waitForStderr(UNAVAILABLE, 20_000);
    expect(UNAVAILABLE.exec(app.stderr())![1]).toBe('the user declined the shortcut');
    expect(await app.invoke('main', 'hotkey_status')).toEqual(failure('declined'));
  });

  it('no tray host: started minimized, the main window shows all the same', async () => {
    app = await startOnWayland({ args: ['--minimized'], trayHost: false });
    await app.waitForStderr(
      /\[brevora-tasks\] tray: no tray host on the session bus; .+\n/,
      15_000,
    );
    await waitFor('main to show', () => shown(app!, 'main'), 15_000);
  });
});
