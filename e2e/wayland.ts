// A Wayland compositor without a screen, for the suites and benchmarks that run the app on GTK's
// Wayland backend: weston drawing into a window on the run's virtual X display. Its headless
// backend offers no seat, and without a seat no window ever holds the focus. The socket is
// named by absolute path, so the app's own XDG_RUNTIME_DIR stays private.
import { type ChildProcess } from 'node:child_process';
import { existsSync, mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { waitFor } from './basics';
import { endGroup, spawnGroup } from './processGroup';

export interface Compositor {
  /** What the app's environment needs to open the compositor's display through GTK. */
  env: Record<string, string>;
  stop(): Promise<void>;
}

export async function startCompositor(): Promise<Compositor> {
  const runtime = mkdtempSync(join(tmpdir(), 'brevora-wayland-'));
  const socket = 'wayland-e2e';
  if (!process.env.DISPLAY) throw new Error("the compositor needs the run's X display");
  const env: NodeJS.ProcessEnv = { ...process.env, XDG_RUNTIME_DIR: runtime, HOME: runtime };
  delete env.DBUS_SESSION_BUS_ADDRESS;
  const proc: ChildProcess = spawnGroup(
    'weston',
    [
      '--backend=x11-backend.so',
      '--use-pixman',
      `--socket=${socket}`,
      '--width=1920',
      '--height=1080',
      '--idle-time=0',
      '--no-config',
    ],
    { env, stdio: 'ignore' },
  );
  const path = join(runtime, socket);
  await waitFor('the Wayland compositor', () => existsSync(path), 15_000, 50);
  return {
    // WAYLAND_DISPLAY as an absolute path; no DISPLAY, so nothing falls back to X11.
    env: { GDK_BACKEND: 'wayland', WAYLAND_DISPLAY: path, DISPLAY: '' },
    async stop() {
      await endGroup(proc);
      rmSync(runtime, { recursive: true, force: true });
    },
  };
}
