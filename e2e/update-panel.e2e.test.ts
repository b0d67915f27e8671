// The settings view's "Updates" row on an installed copy (cmake --install), signed in against the
// local service, which serves the manifest: each state of the row under axe in both themes; a
// package whose signature does not hold shows the signature message and replaces nothing; a good
// one shows the download's percentage and bar, then "installing" (the test build holds the
// restart back a while), then the app restarts into the new version.
import { readdirSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { createServer, type Server } from 'node:http';
import { join } from 'node:path';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import {
  BUILD,
  install,
  NEW,
  OLD,
  PACKAGE,
  packNewVersion,
  sha256,
  sign,
  tree,
  versionOf,
  writeManifest,
  installedCopy,
} from './updatePackages';
import type { App } from './harness';
import type { DevService } from './signedIn';

// The harness starts the installed copy.
const { work, installRoot, installedExe, updates } = installedCopy('brevora-update-panel-');
const harness = await import('./harness');
const { waitFor } = harness;
const { admin, click, Desk, signIn, SERVICE, startService, waitForText } =
  await import('./signedIn');
const { checkBothThemes, describeViolations, updateRowStatus, waitForUpdateStatus } =
  await import('./views');

const SUITE = 'update-panel';
const SIGNATURE =
  'This update failed its signature check and was not installed. Please report this.';
const MANIFEST = '/desktop/linux/latest.json';
const RESTART_DELAY_MS = 45_000;

let svc: DevService | undefined;
let gate: Server | undefined;
let desk: InstanceType<typeof Desk>;
let app: App;
let newExeHash = '';
let installed: Record<string, string> = {};
let release: () => void = () => {};
let sent = 0;

beforeAll(async () => {
  install(installRoot);
  installed = tree(installRoot);
  newExeHash = packNewVersion(work, updates);
  svc = await startService(600_000, { updatesDir: updates });
  await admin('/reset');

  // Serves the package's first half at once and the rest when the test says so, so the row
  // holds still in the middle of the download.
  const body = readFileSync(join(updates, PACKAGE));
  const held = new Promise<void>((ok) => (release = ok));
  gate = createServer((_req, res) => {
    res.writeHead(200, { 'Content-Length': body.length });
    const half = Math.floor(body.length / 2);
    res.write(body.subarray(0, half));
    sent = half;
    void held.then(() => {
      res.end(body.subarray(half));
      sent = body.length;
    });
  });
  await new Promise<void>((ok) => gate!.listen(0, '127.0.0.1', ok));

  desk = new Desk();
  await desk.open();
  // The restart waits long enough to look at the "installing" row in both themes.
  app = await desk.start({ BREVORA_TEST_RESTART_DELAY_MS: String(RESTART_DELAY_MS) });
  await waitForText(app, 'Create an account');
  await app.setWindowSize('main', 1100, 800);
  await signIn(app);
  await click(app, 'Settings', '.sidebar-bottom');
  await waitFor('the update row', async () => (await rowStatus()) ?? false, 30_000, 200);
}, 700_000);

afterAll(async () => {
  release();
  await app?.stop();
  await desk?.close();
  gate?.close();
  await svc?.close();
  rmSync(work, { recursive: true, force: true });
});

const rowStatus = () => updateRowStatus(app);

const rowButton = () =>
  app.exec<{ label: string; disabled: boolean } | null>(
    'main',
    `const b = document.querySelector('.update-row button');
     return b ? { label: b.textContent.trim(), disabled: b.disabled } : null;`,
  );

async function expectAccessible(name: string) {
  const found = await checkBothThemes(app, SUITE, name, 'main', { include: ['.settings-view'] });
  expect(describeViolations([...found.light, ...found.dark])).toBe('');
}

const waitForStatus = (text: string, ms?: number) => waitForUpdateStatus(app, text, ms);

describe('update panel', () => {
  it('is loaded apart: the main bundle does not carry the update channel', () => {
    const dist = join(BUILD, 'ui-dist');
    const html = readFileSync(join(dist, 'index.html'), 'utf8');
    const entry = /src="\/(assets\/index-[^"]+\.js)"/.exec(html)![1]!;
    const chunks = readdirSync(join(dist, 'assets')).filter((f) => f.endsWith('.js'));
    const carrying = chunks.filter((f) =>
      readFileSync(join(dist, 'assets', f), 'utf8').includes('updater.download_and_install'),
    );
    expect(carrying).toHaveLength(1);
    expect(`assets/${carrying[0]}`).not.toBe(entry);
    // Fetched on demand by the chunk that holds the settings view (itself loaded apart).
    const loaders = chunks.filter(
      (f) =>
        f !== carrying[0] && readFileSync(join(dist, 'assets', f), 'utf8').includes(carrying[0]!),
    );
    expect(loaders.length).toBeGreaterThan(0);
  });

  it('reads idle, checking and up to date', { timeout: 180_000 }, async () => {
    expect(await rowStatus()).toBe('Brevora Tasks can update itself.');
    expect(await rowButton()).toEqual({ label: 'Check for updates', disabled: false });
    await expectAccessible('idle');

    // No manifest (204): up to date, after a check held long enough to look at.
    await admin('/faults', { method: 'GET', path: MANIFEST, delayMs: 8_000 });
    await click(app, 'Check for updates', '.update-row');
    await waitForStatus('Checking for a newer version...', 5_000);
    expect(await rowButton()).toEqual({ label: 'Checking...', disabled: true });
    await expectAccessible('checking');
    await waitForStatus('You are on the latest version.');
    expect(await rowButton()).toEqual({ label: 'Check for updates', disabled: false });
    await expectAccessible('none');
  });

  it(
    'shows the signature message for a package signed for other bytes and replaces nothing',
    { timeout: 180_000 },
    async () => {
      const other = join(work, 'other.bin');
      writeFileSync(other, 'not the package');
      writeManifest(updates, `${SERVICE}/desktop/${PACKAGE}`, sign(other));

      await click(app, 'Check for updates', '.update-row');
      await waitForStatus(`Version ${NEW} is available.`);
      expect(await rowButton()).toEqual({ label: 'Install and restart', disabled: false });
      await expectAccessible('available');

      await click(app, 'Install and restart', '.update-row');
      await waitForStatus(SIGNATURE);
      expect(await rowButton()).toEqual({ label: 'Try again', disabled: false });
      expect(tree(installRoot)).toEqual(installed);
      expect(await app.invoke('main', 'app.version')).toBe(OLD);
      await expectAccessible('error');
    },
  );

  it(
    'shows the download with its percentage and bar, then installing, then restarts into the new version',
    { timeout: 360_000 },
    async () => {
      const port = (gate!.address() as { port: number }).port;
      const good = readFileSync(join(updates, `${PACKAGE}.minisig`)).toString('base64');
      writeManifest(updates, `http://127.0.0.1:${port}/${PACKAGE}`, good);

      await click(app, 'Try again', '.update-row');
      await waitForStatus(`Version ${NEW} is available.`);
      const pid = harness.appProcesses()[0]!;
      await click(app, 'Install and restart', '.update-row');

      // Half the package is in and the rest held back: the row shows a percentage, and the bar
      // stands at it.
      let last: unknown = null;
      const pct = await waitFor(
        'the download to show its percentage and bar',
        async () => {
          const seen = await app.exec<{ text: string | null; bar: number | null }>(
            'main',
            `const row = document.querySelector('.update-row');
             return {
               text: row?.querySelector('[role=status]')?.textContent ?? null,
               bar: row?.querySelector('progress')?.value ?? null,
             };`,
          );
          last = seen;
          const m = new RegExp(`^Downloading version ${NEW.replace(/\./g, '\\.')}, (\\d+)%$`).exec(
            seen.text ?? '',
          );
          return m !== null && Number(m[1]) > 0 && seen.bar === Number(m[1]) && Number(m[1]);
        },
        60_000,
        100,
      ).catch((e: Error) => {
        throw new Error(`${e.message}; the row last read ${JSON.stringify(last)}`);
      });
      expect(pct).toBeLessThan(100);
      expect(await rowButton()).toEqual({ label: 'Checking...', disabled: true });
      expect(sent).toBeLessThan(readFileSync(join(updates, PACKAGE)).length);
      await expectAccessible('downloading');

      release();
      await waitForStatus('Installing. Brevora Tasks will restart itself.', 120_000);
      expect(await rowButton()).toBeNull();
      await expectAccessible('installing');
      await app.waitForStderr(
        new RegExp(`updated from ${OLD} to ${NEW}`),
        RESTART_DELAY_MS + 120_000,
      );
      expect(harness.appProcesses()).toEqual([pid]);
      expect(sha256(installedExe)).toBe(newExeHash);
      expect(await versionOf(pid, installedExe, app.env)).toBe(NEW);
    },
  );
});
