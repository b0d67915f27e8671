// One virtual display for the whole run, with a small window manager on it so that focus,
// minimizing and restoring behave as on a desktop; unless the caller brings its own display.
import { execFileSync, spawn, type ChildProcess } from 'node:child_process';
import { existsSync, mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { waitFor } from './basics';
import { endGroup, spawnGroup } from './processGroup';

let xvfb: ChildProcess | undefined;
let wm: ChildProcess | undefined;
let wmHome: string | undefined;

/** Whether a window manager that follows the desktop conventions runs on the display. */
function windowManagerReady(display: string): boolean {
  try {
    const root = execFileSync('xprop', ['-root', '_NET_SUPPORTING_WM_CHECK'], {
      env: { ...process.env, DISPLAY: display },
      stdio: ['ignore', 'pipe', 'ignore'],
    }).toString();
    return /window id # 0x/.test(root);
  } catch {
    return false;
  }
}

export async function setup() {
  if (process.env.BREVORA_E2E_DISPLAY) {
    process.env.DISPLAY = process.env.BREVORA_E2E_DISPLAY;
    return;
  }
  let n = 90;
  while (existsSync(`/tmp/.X11-unix/X${n}`) || existsSync(`/tmp/.X${n}-lock`)) n++;
  xvfb = spawn('Xvfb', [`:${n}`, '-screen', '0', '1920x1080x24', '-nolisten', 'tcp'], {
    stdio: 'ignore',
  });
  for (let i = 0; i < 100 && !existsSync(`/tmp/.X11-unix/X${n}`); i++) {
    await new Promise((r) => setTimeout(r, 50));
  }
  const display = `:${n}`;
  process.env.DISPLAY = display;
  // Its own home, so no user configuration or session bus reaches it.
  wmHome = mkdtempSync(join(tmpdir(), 'brevora-wm-'));
  const env: NodeJS.ProcessEnv = {
    ...process.env,
    HOME: wmHome,
    XDG_CONFIG_HOME: join(wmHome, 'config'),
  };
  delete env.DBUS_SESSION_BUS_ADDRESS;
  wm = spawnGroup('openbox', ['--sm-disable'], { env, stdio: 'ignore' });
  await waitFor('the window manager', () => windowManagerReady(display), 10_000, 50);
}

export async function teardown() {
  if (wm) await endGroup(wm);
  if (wmHome) rmSync(wmHome, { recursive: true, force: true });
  xvfb?.kill('SIGTERM');
}
