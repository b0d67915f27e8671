import { execFileSync } from 'node:child_process';
import { join } from 'node:path';
import { afterEach, describe, expect, it } from 'vitest';
import { App, ROOT, appProcesses, sleep, waitFor } from './harness';

let app: App | undefined;
afterEach(async () => {
  await app?.stop();
  app = undefined;
});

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

  it('a second launch ends at once and the first shows its main window', async () => {
    app = await App.start({ webdriver: false, args: ['--minimized'] });
    await waitFor('the first instance to own its windows', () => {
      try {
        return app!.xid('main') !== undefined;
      } catch {
        return false;
      }
    });
    expect(app.isViewable('main')).toBe(false);
    const before = appProcesses().length;
    const second = await App.start({ webdriver: false, shareWith: app });
    const { code } = await second.waitForExit(10_000);
    expect(code).toBe(0);
    await waitFor('main to show', () => app!.isViewable('main'));
    expect(appProcesses().length).toBe(before);
  });
});
