// The update channel on the real executable: an installed copy (cmake --install) checks the local
// service's manifest, downloads a newer minisign-signed package with progress events, swaps its
// install folder and restarts into the new version; killed mid-download, the old copy stays.
import { execFileSync } from 'node:child_process';
import { readdirSync, readFileSync, readlinkSync, rmSync, statSync } from 'node:fs';
import { createServer, type Server } from 'node:http';
import { join } from 'node:path';
import { afterAll, afterEach, beforeAll, describe, expect, it } from 'vitest';
import type { App } from './harness';
import {
  install,
  NEW,
  OLD,
  PACKAGE,
  packNewVersion,
  sha256,
  tree,
  versionOf,
  writeManifest as writeManifestFor,
  installedCopy,
} from './updatePackages';

// The dev build's manifest URL is on the local service, which the app finds on this port.
const SERVICE_PORT = Number(process.env.BREVORA_E2E_SERVICE_PORT ?? 3001);
const SERVICE_ENV = { BREVORA_TEST_DEV_API_ORIGIN: `http://localhost:${SERVICE_PORT}` };

// The harness starts the installed copy.
const { work, installRoot, installedExe, updates } = installedCopy('brevora-update-e2e-');
const harness = await import('./harness');
const { waitFor } = harness;

interface DevService {
  close(): Promise<void>;
}
let svc: DevService | undefined;
let slowServer: Server | undefined;
let app: App | undefined;
let newExeHash = '';

function writeManifest(url: string) {
  const signature = readFileSync(join(updates, `${PACKAGE}.minisig`)).toString('base64');
  writeManifestFor(updates, url, signature);
}

function appPid(): number {
  const pids = harness.appProcesses();
  expect(pids).toHaveLength(1);
  return pids[0]!;
}

function leftovers() {
  return readdirSync(join(work, 'apps')).filter((n) => n.startsWith('.brevora-tasks.update-'));
}

beforeAll(async () => {
  // The installed old version, and the new version packed and signed like a release.
  install(installRoot);
  newExeHash = packNewVersion(work, updates);

  const mod = (await import(/* @vite-ignore */ 'devservice')) as {
    startDevService(config: object): Promise<DevService>;
  };
  svc = await waitFor(
    `port ${SERVICE_PORT} for the local service`,
    () => mod.startDevService({ port: SERVICE_PORT, dbPath: ':memory:', updatesDir: updates }),
    60_000,
    1_000,
  );
}, 120_000);

afterAll(async () => {
  await svc?.close();
  slowServer?.close();
  rmSync(work, { recursive: true, force: true });
});

afterEach(async () => {
  await app?.stop();
  app = undefined;
});

describe('update channel', () => {
  it('checks, downloads with progress, installs and restarts into the new version', async () => {
    writeManifest(`http://localhost:${SERVICE_PORT}/desktop/${PACKAGE}`);
    app = await harness.App.start({ args: ['--minimized'], env: SERVICE_ENV });
    const before = appPid();
    expect(await app.invoke('main', 'app.version')).toBe(OLD);

    const handle = await app.invoke<{ version: string; currentVersion: string; body: string }>(
      'main',
      'updater.check',
    );
    expect(handle).toMatchObject({ version: NEW, currentVersion: OLD, body: 'Faster sync.' });

    const outcome = await app.execAsync<{ status: number; text: string; events: unknown[] }>(
      'main',
      `const events = [];
       window.__BREVORA_IPC__.listen('updater:download-progress', (e) => events.push(e));
       const res = await fetch('ipc://localhost/updater.download_and_install', {
         method: 'POST', headers: { 'Content-Type': 'text/plain' },
         body: JSON.stringify({ version: args[0] }) });
       const text = await res.text();
       for (let i = 0; i < 200 && !events.some((e) => e.event === 'Finished'); i++)
         await new Promise((r) => setTimeout(r, 10));
       return { status: res.status, text, events };`,
      NEW,
    );
    expect(outcome.status, outcome.text).toBe(200);
    expect(JSON.parse(outcome.text)).toBeNull();
    const size = statSync(join(updates, PACKAGE)).size;
    const events = outcome.events as { event: string; data?: Record<string, number> }[];
    expect(events[0]).toEqual({ event: 'Started', data: { contentLength: size } });
    expect(events.at(-1)).toEqual({ event: 'Finished' });
    const progress = events.slice(1, -1);
    expect(progress.every((e) => e.event === 'Progress')).toBe(true);
    expect(progress.reduce((sum, e) => sum + e.data!.chunkLength!, 0)).toBe(size);

    // The same process now runs the new executable, with the same arguments, as the only
    // instance: the single-instance guard let it through.
    await app.waitForStderr(new RegExp(`updated from ${OLD} to ${NEW}`), 30_000);
    const after = appPid();
    expect(after).toBe(before);
    expect(readlinkSync(`/proc/${after}/exe`)).toBe(installedExe);
    expect(readFileSync(`/proc/${after}/cmdline`).toString().split('\0')).toEqual([
      installedExe,
      '--minimized',
      '',
    ]);
    expect(sha256(installedExe)).toBe(newExeHash);
    expect(leftovers()).toEqual([]);
    const owner = execFileSync(
      'gdbus',
      [
        'call',
        '--session',
        '--dest',
        'org.freedesktop.DBus',
        '--object-path',
        '/org/freedesktop/DBus',
        '--method',
        'org.freedesktop.DBus.GetConnectionUnixProcessID',
        'com.brevora.tasks',
      ],
      { env: app.env },
    ).toString();
    expect(owner).toContain(String(after));
    expect(await versionOf(after, installedExe, app.env)).toBe(NEW);
  });

  it('leaves the old version intact and runnable when killed in the middle of the download', async () => {
    // A package server that sends the head and a first part, then trickles.
    let sent = 0;
    const body = readFileSync(join(updates, PACKAGE));
    slowServer = createServer((_req, res) => {
      res.writeHead(200, { 'Content-Length': body.length });
      res.write(body.subarray(0, 65536));
      sent = 65536;
      const timer = setInterval(() => {
        if (sent >= body.length - 1024 || res.destroyed) return clearInterval(timer);
        res.write(body.subarray(sent, sent + 1024));
        sent += 1024;
      }, 100);
      res.on('close', () => clearInterval(timer));
    });
    await new Promise<void>((ok) => slowServer!.listen(0, '127.0.0.1', ok));
    const port = (slowServer.address() as { port: number }).port;
    writeManifest(`http://127.0.0.1:${port}/${PACKAGE}`);
    rmSync(installRoot, { recursive: true, force: true });
    install(installRoot);
    const installed = tree(installRoot);

    app = await harness.App.start({ env: SERVICE_ENV });
    await app.invoke('main', 'updater.check');
    await app.exec(
      'main',
      `fetch('ipc://localhost/updater.download_and_install', { method: 'POST',
         headers: { 'Content-Type': 'text/plain' }, body: JSON.stringify({ version: arguments[0] }) });
       return true;`,
      NEW,
    );
    await waitFor('the download to be under way', () => sent > 70_000, 20_000);
    process.kill(appPid(), 'SIGKILL');
    await waitFor('the app to be gone', () => harness.appProcesses().length === 0);
    await app.stop();
    app = undefined;

    expect(tree(installRoot)).toEqual(installed);
    expect(leftovers()).toHaveLength(1); // the interrupted download, cleared at the next start

    app = await harness.App.start({ env: SERVICE_ENV });
    expect(await app.exec('main', 'return document.readyState')).toBe('complete');
    expect(app.stderr()).not.toMatch(/updated from/);
    expect(readlinkSync(`/proc/${appPid()}/exe`)).toBe(installedExe);
    expect(leftovers()).toEqual([]);
    expect(tree(installRoot)).toEqual(installed);
  });
});
