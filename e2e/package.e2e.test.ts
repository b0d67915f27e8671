// The Debian package made from the build's install tree (packaging/linux/make-deb.sh), unpacked
// with dpkg-deb: its executable starts to its first window, and, since the package manager owns
// its files, its "Updates" row says updates come through the system's software updates; it still
// checks and shows a newer version but never offers to install it. Under axe in both themes.
import { execFileSync } from 'node:child_process';
import { mkdirSync, mkdtempSync, readlinkSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { ROOT } from './basics';
import type { App } from './harness';
import type { DevService } from './signedIn';
import { BUILD, NEW, PACKAGE, writeManifest } from './updatePackages';

const work = mkdtempSync(join(tmpdir(), 'brevora-package-'));
const deb = execFileSync(join(ROOT, 'packaging/linux/make-deb.sh'), [BUILD, work])
  .toString()
  .trim()
  .split('\n')
  .at(-1)!;
const unpacked = join(work, 'root');
execFileSync('dpkg-deb', ['-x', deb, unpacked]);
const packagedExe = join(unpacked, 'usr/bin/brevora-tasks');
// The harness starts the packaged executable.
process.env.BREVORA_APP = packagedExe;
const harness = await import('./harness');
const { admin, click, Desk, signIn, SERVICE, startService, waitForText } =
  await import('./signedIn');
const { checkBothThemes, describeViolations, waitForUpdateStatus } = await import('./views');

const SUITE = 'package';
const MANAGED = "Updates for this copy come through your system's software updates.";
const updates = join(work, 'updates');

let svc: DevService | undefined;
let desk: InstanceType<typeof Desk>;
let app: App;

beforeAll(async () => {
  mkdirSync(updates, { recursive: true });
  // The check reads only the manifest; nothing is downloaded from a package-managed copy.
  writeManifest(updates, `${SERVICE}/desktop/${PACKAGE}`, 'bm90IHVzZWQ=');
  svc = await startService(600_000, { updatesDir: updates });
  await admin('/reset');
  desk = new Desk();
  await desk.open();
}, 700_000);

afterAll(async () => {
  await app?.stop();
  await desk?.close();
  await svc?.close();
  rmSync(work, { recursive: true, force: true });
});

const rowButtons = () =>
  app.exec<string[]>(
    'main',
    `return [...document.querySelectorAll('.update-row button')].map((b) => b.textContent.trim())`,
  );
const waitForStatus = (text: string, ms?: number) => waitForUpdateStatus(app, text, ms);

async function expectAccessible(name: string) {
  const found = await checkBothThemes(app, SUITE, name, 'main', { include: ['.settings-view'] });
  expect(describeViolations([...found.light, ...found.dark])).toBe('');
}

describe('Debian package', () => {
  it('starts from the unpacked package to its first window', { timeout: 180_000 }, async () => {
    app = await desk.start();
    await waitForText(app, 'Create an account');
    const pid = harness.appProcesses()[0]!;
    expect(readlinkSync(`/proc/${pid}/exe`)).toBe(packagedExe);
    expect(await app.invoke('main', 'updater.install_kind')).toBe('package');
  });

  it(
    'its update row says where updates come from, checks, and offers no install',
    { timeout: 240_000 },
    async () => {
      await app.setWindowSize('main', 1100, 800);
      await signIn(app);
      await click(app, 'Settings', '.sidebar-bottom');
      await waitForStatus(MANAGED);
      expect(await rowButtons()).toEqual(['Check for updates']);
      await expectAccessible('package-managed-idle');

      await click(app, 'Check for updates', '.update-row');
      await waitForStatus(`Version ${NEW} is available.${MANAGED}`);
      expect(await rowButtons()).toEqual(['Check for updates']);
      await expectAccessible('package-managed-available');
    },
  );
});
