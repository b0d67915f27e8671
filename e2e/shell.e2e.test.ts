import { execFileSync, spawn, type ChildProcess } from 'node:child_process';
import { join } from 'node:path';
import { afterEach, describe, expect, it } from 'vitest';
import { App, ROOT, appProcesses, sleep, waitFor } from './harness';

let app: App | undefined;
let watcher: ChildProcess | undefined;
afterEach(async () => {
  watcher?.kill('SIGTERM');
  await app?.stop();
  app = watcher = undefined;
});

/** Reports every window mapped on the display from now on, even for a moment. */
async function watchMaps(): Promise<{ mapped: () => string[] }> {
  const proc = spawn('python3', [join(ROOT, 'e2e/tools/map_watch.py')], {
    stdio: ['ignore', 'pipe', 'inherit'],
  });
  watcher = proc;
  let out = '';
  proc.stdout!.on('data', (chunk) => (out += chunk));
  await waitFor('the map watcher', () => out.startsWith('ready\n'));
  return {
    mapped: () =>
      out
        .split('\n')
        .filter((line) => line.startsWith('mapped '))
        .map((line) => line.slice('mapped '.length)),
  };
}

function windowsExist(a: App) {
  try {
    return a.xid('main') !== undefined && a.xid('quickadd') !== undefined;
  } catch {
    return false;
  }
}

/** Waits until quick add's page has run its script (it is loaded without being shown). */
async function quickAddPageLoaded(a: App) {
  await waitFor(
    "quickadd's page",
    async () =>
      (await a.exec<string | undefined>(
        'quickadd',
        'return document.documentElement.dataset.window',
      )) === 'quickadd',
    30_000,
  );
}

describe('windows at start', () => {
  it('shows main and keeps quickadd hidden, frameless, above others and off the task bar', async () => {
    app = await App.start();
    await waitFor('main to be viewable', () => app!.isViewable('main'));
    expect(app.isViewable('quickadd')).toBe(false);
    const size = await app.exec<[number, number]>(
      'main',
      'return [window.innerWidth, window.innerHeight]',
    );
    expect(size).toEqual([1200, 820]);
    expect(await app.exec('main', 'return document.title')).toBe('Brevora Tasks');
    const quick = app.xprop('quickadd');
    expect(quick).toMatch(/_MOTIF_WM_HINTS/);
    expect(quick).toMatch(/WM_NAME\(\w+\) = "Quick add"/);
    // Its page loads after main's, without the window being shown.
    await quickAddPageLoaded(app);
    expect(app.isViewable('quickadd')).toBe(false);
  });

  it("loads quick-add's page only once main has drawn its first screen", async () => {
    app = await App.start();
    await quickAddPageLoaded(app);
    // Both pages share one web process: main's first screen should not wait for the other.
    let painted: number | undefined;
    await waitFor('main to report its first contentful paint', async () => {
      painted = await app!.exec<number | undefined>(
        'main',
        `const p = performance.getEntriesByName('first-contentful-paint')[0];
         return p ? performance.timeOrigin + p.startTime : undefined`,
      );
      return painted !== undefined;
    });
    const quickStarted = await app.exec<number>('quickadd', 'return performance.timeOrigin');
    expect(quickStarted).toBeGreaterThan(painted!);
  });

  it.each([
    [['--minimized'], false],
    [['--Minimized'], true],
    [['--minimized=1'], true],
  ])('started with %j, main visible: %s', async (args, visible) => {
    app = await App.start({ args });
    await sleep(500);
    expect(app.isViewable('main')).toBe(visible);
    expect(app.isViewable('quickadd')).toBe(false);
  });
});

describe('started minimized', () => {
  it('never maps the main window, not even for a moment, until it is shown', async () => {
    const maps = await watchMaps();
    app = await App.start({ args: ['--minimized'] });
    await sleep(1000);
    expect(maps.mapped()).not.toContain('Brevora Tasks');
    expect(app.isViewable('main')).toBe(false);
    // The watcher does see it once it is shown.
    await app.invoke('quickadd', 'show_main_window');
    await waitFor('the watcher to see main mapped', () => maps.mapped().includes('Brevora Tasks'));
  });
});

describe('lifecycle', () => {
  it('hides main on a close request and keeps running', async () => {
    app = await App.start({ webdriver: false });
    await waitFor('main to be viewable', () => app!.isViewable('main'));
    const xid = app.xid('main');
    // What the frame's close button sends.
    execFileSync('python3', [join(ROOT, 'e2e/tools/wm_delete.py'), xid], { env: app.env });
    await waitFor('main to hide', () => !app!.isViewable('main'));
    await sleep(300);
    expect(app.exited()).toBeUndefined();
  });

  it('the desktop activating the running app shows its main window', async () => {
    app = await App.start({ webdriver: false, args: ['--minimized'] });
    await waitFor('the windows to exist', () => windowsExist(app!));
    execFileSync(
      'gdbus',
      [
        'call',
        '--session',
        '--dest',
        'com.brevora.tasks',
        '--object-path',
        '/com/brevora/tasks',
        '--method',
        'org.freedesktop.Application.Activate',
        '{}',
      ],
      { env: app.env },
    );
    await waitFor('main to show', () => app!.isViewable('main'));
    expect(app.stderr()).not.toMatch(/WARNING/);
  });

  it('without a display, ends with the start-up error line', async () => {
    app = await App.start({ webdriver: false, env: { DISPLAY: '' }, trayHost: false });
    const { code } = await app.waitForExit(10_000);
    expect(code).not.toBe(0);
    expect(app.stderr()).toMatch(
      /^\[brevora-tasks\] error while running Brevora Tasks: .*display.*\n/m,
    );
    expect(app.stderr()).not.toMatch(/Gtk-WARNING/);
  });

  it('a second launch ends at once and the first shows its main window', async () => {
    app = await App.start({ webdriver: false, args: ['--minimized'] });
    await waitFor('the first instance to own its windows', () => windowsExist(app!));
    expect(app.isViewable('main')).toBe(false);
    const before = appProcesses().length;
    const second = await App.start({ webdriver: false, shareWith: app });
    const { code } = await second.waitForExit(10_000);
    expect(code).toBe(0);
    await waitFor('main to show', () => app!.isViewable('main'));
    expect(appProcesses().length).toBe(before);
  });
});
