// The per-user install on the real executable: `--install`, run from an unpacked release folder
// with a throwaway HOME (default XDG folders), copies it under ~/.local/share/brevora-tasks/app
// with a menu entry and icons; the copy started from there shows its window, takes an update from
// the local service by swapping that folder, and the menu entry's command then starts the new
// version; launch at login points at the installed path; `--uninstall` leaves the HOME exactly as
// it was before `--install`.
import { execFileSync } from 'node:child_process';
import {
  existsSync,
  mkdirSync,
  mkdtempSync,
  readdirSync,
  readFileSync,
  rmSync,
  statSync,
  writeFileSync,
} from 'node:fs';
import { tmpdir } from 'node:os';
import { join, relative } from 'node:path';
import { afterAll, afterEach, beforeAll, describe, expect, it } from 'vitest';
import type { App } from './harness';
import type { DevService } from './signedIn';
import {
  install,
  NEW,
  OLD,
  PACKAGE,
  packNewVersion,
  sha256,
  writeManifest,
} from './updatePackages';

const work = mkdtempSync(join(tmpdir(), 'brevora-user-install-'));
const home = join(work, 'home');
const release = join(work, `brevora-tasks-${OLD}`);
const appFolder = join(home, '.local/share/brevora-tasks/app');
const installedExe = join(appFolder, 'bin/brevora-tasks');
const menuEntry = join(home, '.local/share/applications/com.brevora.tasks.desktop');
const updates = join(work, 'updates');
// The harness starts the installed copy.
process.env.BREVORA_APP = installedExe;
const harness = await import('./harness');
const { SERVICE, startService, waitForText } = await import('./signedIn');

let svc: DevService | undefined;
let app: App | undefined;
let newExeHash = '';

/** `exe flag` with the throwaway HOME and the XDG folders at their defaults. */
function run(exe: string, flag: string): string {
  const env: Record<string, string | undefined> = { ...process.env, HOME: home };
  delete env.XDG_DATA_HOME;
  delete env.XDG_CONFIG_HOME;
  return execFileSync(exe, [flag], { env, encoding: 'utf8' });
}

/** Every folder and file under HOME, with modes and content hashes. */
function homeTree(): Record<string, string> {
  const out: Record<string, string> = {};
  const walk = (d: string) => {
    for (const name of readdirSync(d)) {
      const p = join(d, name);
      const st = statSync(p);
      out[relative(home, p)] = st.isDirectory()
        ? `dir ${st.mode.toString(8)}`
        : `${st.mode.toString(8)} ${sha256(p)}`;
      if (st.isDirectory()) walk(p);
    }
  };
  walk(home);
  return out;
}

const execLine = () =>
  readFileSync(menuEntry, 'utf8')
    .split('\n')
    .find((l) => l.startsWith('Exec='));

beforeAll(async () => {
  // A home with things of its own, which must come through untouched.
  mkdirSync(join(home, '.local/share/applications'), { recursive: true });
  writeFileSync(join(home, '.local/share/applications/other.desktop'), '[Desktop Entry]\n');
  mkdirSync(join(home, '.config'), { recursive: true });
  install(release);
  newExeHash = packNewVersion(work, updates);
  const signature = readFileSync(join(updates, `${PACKAGE}.minisig`)).toString('base64');
  writeManifest(updates, `${SERVICE}/desktop/${PACKAGE}`, signature);
  svc = await startService(600_000, { updatesDir: updates });
}, 700_000);

afterEach(async () => {
  await app?.stop();
  app = undefined;
});

afterAll(async () => {
  await svc?.close();
  rmSync(work, { recursive: true, force: true });
});

describe('per-user install', () => {
  it('installs with a valid menu entry and icons; uninstalling restores the home', () => {
    const before = homeTree();
    const said = run(join(release, 'bin/brevora-tasks'), '--install');
    expect(said).toContain(`in ${appFolder}`);
    expect(said).toContain(menuEntry);
    execFileSync('desktop-file-validate', [menuEntry]);
    expect(execLine()).toBe(`Exec=${installedExe}`);
    for (const icon of [
      'scalable/apps/com.brevora.tasks.svg',
      '48x48/apps/com.brevora.tasks.png',
    ]) {
      expect(existsSync(join(home, '.local/share/icons/hicolor', icon))).toBe(true);
    }
    expect(sha256(installedExe)).toBe(sha256(join(release, 'bin/brevora-tasks')));

    // Removed by the installed copy itself.
    expect(run(installedExe, '--uninstall')).toContain('Removed Brevora Tasks');
    expect(homeTree()).toEqual(before);
  });

  it(
    'the installed copy shows its window, updates itself, and its menu entry starts the new version',
    { timeout: 300_000 },
    async () => {
      const before = homeTree();
      run(join(release, 'bin/brevora-tasks'), '--install');
      const env = { BREVORA_TEST_DEV_API_ORIGIN: SERVICE };
      app = await harness.App.start({ env });
      await waitForText(app, 'Create an account');
      expect(await app.invoke('main', 'app.version')).toBe(OLD);
      expect(await app.invoke('main', 'updater.install_kind')).toBe('folder');

      // Launch at login names the installed path.
      await app.invoke('main', 'set_startup_enabled', { enabled: true });
      const autostart = readFileSync(
        join(app.env.XDG_CONFIG_HOME!, 'autostart/com.brevora.tasks.desktop'),
        'utf8',
      );
      expect(autostart).toContain(`Exec=${installedExe} --minimized`);

      expect(await app.invoke('main', 'updater.check')).toMatchObject({ version: NEW });
      const status = await app.execAsync<number>(
        'main',
        `const res = await fetch('ipc://localhost/updater.download_and_install', {
           method: 'POST', headers: { 'Content-Type': 'text/plain' },
           body: JSON.stringify({ version: args[0] }) });
         return res.status;`,
        NEW,
      );
      expect(status).toBe(200);
      await app.waitForStderr(new RegExp(`updated from ${OLD} to ${NEW}`), 60_000);
      expect(sha256(installedExe)).toBe(newExeHash);
      await app.stop();

      // The menu entry is untouched by the update and its command starts the new version.
      expect(execLine()).toBe(`Exec=${installedExe}`);
      app = await harness.App.start({ env });
      expect(await app.invoke('main', 'app.version')).toBe(NEW);
      await app.stop();
      app = undefined;

      run(installedExe, '--uninstall');
      expect(homeTree()).toEqual(before);
    },
  );
});
