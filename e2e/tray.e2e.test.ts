import { execFileSync } from 'node:child_process';
import { existsSync, mkdirSync, readFileSync, realpathSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { afterEach, describe, expect, it } from 'vitest';
import { APP, App, InvokeError, sleep, waitFor } from './harness';
import { SniProbe, holdShortcut } from './trayPeers';

let app: App | undefined;
let probe: SniProbe | undefined;
let releaseShortcut: (() => void) | undefined;
afterEach(async () => {
  probe?.stop();
  releaseShortcut?.();
  await app?.stop();
  app = probe = releaseShortcut = undefined;
});

function geometry(a: App, label: 'main' | 'quickadd') {
  const info = execFileSync('xwininfo', ['-id', a.xid(label)], { env: a.env }).toString();
  const n = (name: string) => Number(new RegExp(`${name}:\\s+(-?\\d+)`).exec(info)?.[1]);
  return {
    x: n('Absolute upper-left X'),
    y: n('Absolute upper-left Y'),
    w: n('Width'),
    h: n('Height'),
  };
}

/** The window manager's state of a window: "Normal", "Iconic" or "Withdrawn". */
function wmState(a: App, label: 'main' | 'quickadd'): string | undefined {
  const out = execFileSync('xprop', ['-id', a.xid(label), 'WM_STATE'], { env: a.env }).toString();
  return /window state: (\w+)/.exec(out)?.[1];
}

function focusedXid(a: App): string {
  return execFileSync('xdotool', ['getwindowfocus'], { env: a.env }).toString().trim();
}

describe('tray', () => {
  it('serves its tooltip, title and menu to a host, and update_tray changes them', async () => {
    app = await App.start({ trayHost: false });
    // The watcher appears after the app: the item registers with it then.
    probe = await SniProbe.start(app);
    const item = await probe.item();
    expect(item.Id).toBe('brevora-tray');
    expect(item.ToolTip.title).toBe('Brevora Tasks');
    expect(item.XAyatanaLabel).toBe('');
    expect(item.ItemIsMenu).toBe(true);
    // A pixmap for each size a panel asks for, also at twice the pixels on a high-density screen.
    expect(item.IconPixmap.map((p) => [p.width, p.height, p.bytes])).toEqual(
      [16, 22, 24, 32, 44, 48, 64].map((n) => [n, n, n * n * 4]),
    );
    // Hosts draw the pixmap as it is: it must show on dark panels as well as light ones.
    for (const pixmap of item.IconPixmap) {
      expect(pixmap.contrastOnDark).toBeGreaterThan(0.5);
      expect(pixmap.contrastOnLight).toBeGreaterThan(0.5);
    }
    expect((await probe.menu()).map((e) => [e.label, e.enabled])).toEqual([
      ['Open Brevora Tasks', true],
      ['Quick add task', true],
      ['Quit', true],
    ]);

    expect(
      await app.invoke('main', 'update_tray', { tooltip: '3 open · 1 overdue', title: '3' }),
    ).toBe(null);
    let now = await probe.item();
    expect([now.ToolTip.title, now.XAyatanaLabel]).toEqual(['3 open · 1 overdue', '3']);

    expect(await app.invoke('quickadd', 'update_tray', { tooltip: 'All clear', title: '' })).toBe(
      null,
    );
    now = await probe.item();
    expect([now.ToolTip.title, now.XAyatanaLabel]).toEqual(['All clear', '']);

    await expect(app.invoke('main', 'update_tray', { tooltip: 'x' })).rejects.toThrow(InvokeError);
  });

  it('"Open Brevora Tasks" brings back a hidden main window', async () => {
    app = await App.start({ args: ['--minimized'] });
    probe = await SniProbe.start(app);
    expect(app.isViewable('main')).toBe(false);
    await probe.click('Open Brevora Tasks');
    await waitFor('main to show', () => app!.isViewable('main'));
    await waitFor('main to have the focus', () => focusedXid(app!) === app!.xid('main'));
  });

  it('"Open Brevora Tasks" restores a minimized main window and brings it to the front', async () => {
    app = await App.start();
    probe = await SniProbe.start(app);
    await waitFor('main to be viewable', () => app!.isViewable('main'));
    execFileSync('xdotool', ['windowminimize', '--sync', app.xid('main')], { env: app.env });
    await waitFor('main to be minimized', () => wmState(app!, 'main') === 'Iconic');
    await probe.click('Quick add task');
    await waitFor('quickadd to have the focus', () => focusedXid(app!) === app!.xid('quickadd'));

    await probe.click('Open Brevora Tasks');
    await waitFor('main to be restored', () => wmState(app!, 'main') === 'Normal');
    await waitFor('main to have the focus', () => focusedXid(app!) === app!.xid('main'));
  });

  it('with no tray host, says so and shows the main window; a host that comes later gets the item', async () => {
    app = await App.start({ args: ['--minimized'], webdriver: false, trayHost: false });
    await waitFor('the windows to exist', () => {
      try {
        return app!.xid('main') !== undefined;
      } catch {
        return false;
      }
    });
    expect(app.isViewable('main')).toBe(false);
    await app.waitForStderr(
      /\[brevora-tasks\] tray: no tray host on the session bus; .+\n/,
      15_000,
    );
    await waitFor('main to show', () => app!.isViewable('main'));
    probe = await SniProbe.start(app);
    expect((await probe.item()).Id).toBe('brevora-tray');
  });

  it('"Quick add task" centres, shows and focuses quickadd, also when already shown', async () => {
    app = await App.start();
    probe = await SniProbe.start(app);
    await probe.click('Quick add task');
    await waitFor('quickadd to show', () => app!.isViewable('quickadd'));
    const screen = execFileSync('xdpyinfo', { env: app.env }).toString();
    const [sw, sh] = /dimensions:\s+(\d+)x(\d+)/.exec(screen)!.slice(1).map(Number) as [
      number,
      number,
    ];
    const g = geometry(app, 'quickadd');
    expect([g.w, g.h]).toEqual([520, 150]);
    expect(Math.abs(g.x - (sw - g.w) / 2)).toBeLessThanOrEqual(1);
    expect(Math.abs(g.y - (sh - g.h) / 2)).toBeLessThanOrEqual(1);
    await waitFor('quickadd to have the focus', () => focusedXid(app!) === app!.xid('quickadd'));

    // Moved away and focus elsewhere: the item re-centres and re-focuses it.
    execFileSync('xdotool', ['windowmove', app.xid('quickadd'), '10', '10'], { env: app.env });
    execFileSync('xdotool', ['windowfocus', app.xid('main')], { env: app.env });
    await waitFor('main to have the focus', () => focusedXid(app!) === app!.xid('main'));
    await probe.click('Quick add task');
    await waitFor('quickadd to be centred again', () => geometry(app!, 'quickadd').x === g.x);
    await waitFor('quickadd to have the focus', () => focusedXid(app!) === app!.xid('quickadd'));

    expect(await app.invoke('quickadd', 'hide_quick_add')).toBe(null);
    await waitFor('quickadd to hide', () => !app!.isViewable('quickadd'));
    expect(app.isViewable('main')).toBe(true);
  });

  it('"Quit" ends the process with status 0', async () => {
    app = await App.start({ webdriver: false });
    await waitFor('main to be viewable', () => app!.isViewable('main'));
    probe = await SniProbe.start(app);
    await probe.click('Quit');
    expect((await app.waitForExit(10_000)).code).toBe(0);
  });

  it('"Quit" ends the process while a sign-in wait runs', async () => {
    app = await App.start();
    probe = await SniProbe.start(app);
    await app.invoke('main', 'start_oauth_listener');
    // The wait stays pending; the page does not see an answer before the process ends.
    void app.execAsync(
      'main',
      `fetch('ipc://localhost/await_oauth_redirect', { method: 'POST', body: '{}' }); return null;`,
    );
    await sleep(300);
    const pid = app.pid();
    await probe.click('Quit');
    await App.waitForProcessEnd(pid);
  });
});

describe('quick-add hotkey', () => {
  it('Control+Shift+Space shows and focuses quickadd; typed keys land in its page', async () => {
    app = await App.start();
    expect(await app.invoke('main', 'hotkey_status')).toBe(null);
    await app.exec(
      'quickadd',
      `window.__typed = ''; addEventListener('keydown', (e) => { window.__typed += e.key; }); return null;`,
    );
    execFileSync('xdotool', ['key', 'ctrl+shift+space'], { env: app.env });
    await waitFor('quickadd to show', () => app!.isViewable('quickadd'));
    await waitFor('quickadd to have the focus', () => focusedXid(app!) === app!.xid('quickadd'));
    execFileSync('xdotool', ['type', 'hi'], { env: app.env });
    await waitFor(
      'typed keys in quickadd',
      async () => (await app!.exec<string>('quickadd', 'return window.__typed')) === 'hi',
    );
    // Pressing again while shown keeps it shown; with Caps Lock on it still works.
    await app.invoke('quickadd', 'hide_quick_add');
    await waitFor('quickadd to hide', () => !app!.isViewable('quickadd'));
    execFileSync('xdotool', ['key', 'Caps_Lock', 'ctrl+shift+space', 'Caps_Lock'], {
      env: app.env,
    });
    await waitFor('quickadd to show with Caps Lock on', () => app!.isViewable('quickadd'));
    expect(app.stderr()).not.toMatch(/quick-add hotkey unavailable/);
  });

  it('held by another client: failure line, hotkey_status, and the tray still opens quickadd', async () => {
    releaseShortcut = await holdShortcut(process.env as Record<string, string>);
    app = await App.start();
    await app.waitForStderr(
      /\[brevora-tasks\] quick-add hotkey unavailable \(CmdOrCtrl\+Shift\+Space\): .+\n/,
    );
    const inUse = { accelerator: 'CmdOrCtrl+Shift+Space', reason: 'in-use' };
    expect(await app.invoke('main', 'hotkey_status')).toEqual(inUse);
    expect(await app.invoke('quickadd', 'hotkey_status')).toEqual(inUse);
    probe = await SniProbe.start(app);
    await probe.click('Quick add task');
    await waitFor('quickadd to show', () => app!.isViewable('quickadd'));
  });
});

describe('launch at login', () => {
  const entryOf = (a: App) =>
    join(a.env.XDG_CONFIG_HOME!, 'autostart', 'com.brevora.tasks.desktop');

  it('enables, reads back, disables twice', async () => {
    app = await App.start();
    const off = { enabled: false, locked: false, mechanism: 'login-item' };
    expect(await app.invoke('main', 'get_startup_state')).toEqual(off);
    expect(await app.invoke('main', 'set_startup_enabled', { enabled: true })).toEqual({
      ...off,
      enabled: true,
    });
    const entry = readFileSync(entryOf(app), 'utf8');
    expect(entry).toContain(`\nExec=${realpathSync(APP)} --minimized\n`);
    expect(await app.invoke('main', 'get_startup_state')).toEqual({ ...off, enabled: true });
    expect(await app.invoke('main', 'set_startup_enabled', { enabled: false })).toEqual(off);
    expect(existsSync(entryOf(app))).toBe(false);
    expect(await app.invoke('main', 'set_startup_enabled', { enabled: false })).toEqual(off);
    await expect(app.invoke('main', 'set_startup_enabled', { enabled: 'yes' })).rejects.toThrow(
      InvokeError,
    );
  });

  it.each([
    ['Hidden=true', { enabled: false, locked: true }],
    ['X-GNOME-Autostart-enabled=false', { enabled: false, locked: true }],
    ['X-GNOME-Autostart-enabled=true', { enabled: true, locked: false }],
    ['Hidden=tru\u0000e\n[broken', { enabled: true, locked: false }],
  ])('an entry with %j reads as %j', async (line, want) => {
    app = await App.start();
    mkdirSync(join(app.env.XDG_CONFIG_HOME!, 'autostart'), { recursive: true });
    writeFileSync(
      entryOf(app),
      `[Desktop Entry]\nType=Application\nExec=/old/brevora-tasks --minimized\n${line}\n`,
    );
    expect(await app.invoke('main', 'get_startup_state')).toEqual({
      ...want,
      mechanism: 'login-item',
    });
  });
});
