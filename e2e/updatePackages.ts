// Update packages for the updater suites: the build installed as the old version, the same build
// relabelled as the new one, packed and signed like a release, and a look into the process the
// update restarted.
import { execFileSync, spawn } from 'node:child_process';
import { createHash } from 'node:crypto';
import {
  mkdirSync,
  mkdtempSync,
  readdirSync,
  readFileSync,
  statSync,
  writeFileSync,
} from 'node:fs';
import { tmpdir } from 'node:os';
import { join, relative } from 'node:path';
// Only the basics: the suites name the app to start before the harness is loaded.
import { freePort, ROOT, waitFor } from './basics';

export const BUILD = join(ROOT, 'build/dev');
export const TEST_KEY = join(ROOT, 'src/updater/testdata/test.key');
export const OLD = '0.3.5';
export const NEW = '0.3.6';
export const PACKAGE = `brevora-tasks-${NEW}-linux-x86_64.tar.gz`;

export const sha256 = (path: string) =>
  createHash('sha256').update(readFileSync(path)).digest('hex');

/** Every file under `dir` with its mode and content hash. */
export function tree(dir: string): Record<string, string> {
  const out: Record<string, string> = {};
  const walk = (d: string) => {
    for (const name of readdirSync(d)) {
      const p = join(d, name);
      const st = statSync(p);
      if (st.isDirectory()) walk(p);
      else out[relative(dir, p)] = `${st.mode.toString(8)} ${sha256(p)}`;
    }
  };
  walk(dir);
  return out;
}

/**
 * A work folder for an installed copy and its update files; the harness, loaded after this,
 * starts that copy (it reads BREVORA_APP when it loads).
 */
export function installedCopy(prefix: string) {
  const work = mkdtempSync(join(tmpdir(), prefix));
  const installRoot = join(work, 'apps', 'brevora-tasks');
  const installedExe = join(installRoot, 'bin', 'brevora-tasks');
  process.env.BREVORA_APP = installedExe;
  return { work, installRoot, installedExe, updates: join(work, 'updates') };
}

/** Installs the build under `prefix` (cmake --install). */
export function install(prefix: string) {
  execFileSync('cmake', ['--install', BUILD, '--prefix', prefix], { stdio: 'ignore' });
}

/** The same build, reporting NEW as its version (the version text is the build's constant). */
function relabel(exe: string) {
  const bytes = readFileSync(exe);
  const from = Buffer.from(`\0${OLD}\0`);
  const to = Buffer.from(`\0${NEW}\0`);
  let n = 0;
  for (let i = bytes.indexOf(from); i >= 0; i = bytes.indexOf(from, i + 1), n++) to.copy(bytes, i);
  if (n === 0) throw new Error(`version ${OLD} not found in ${exe}`);
  writeFileSync(exe, bytes);
}

/** Signs `file` with the test key; the trusted comment names the new version. */
export function sign(file: string): string {
  execFileSync(
    'minisign',
    ['-S', '-q', '-s', TEST_KEY, '-m', file, '-t', `${PACKAGE} version ${NEW}`],
    { stdio: ['ignore', 'ignore', 'inherit'] },
  );
  return readFileSync(`${file}.minisig`).toString('base64');
}

/**
 * Packs the build as version NEW into `updates/PACKAGE` and signs it; answers the new
 * executable's hash.
 */
export function packNewVersion(work: string, updates: string): string {
  const stage = join(work, 'stage');
  const top = join(stage, `brevora-tasks-${NEW}`);
  install(top);
  relabel(join(top, 'bin', 'brevora-tasks'));
  mkdirSync(updates, { recursive: true });
  execFileSync('tar', ['-czf', join(updates, PACKAGE), '-C', stage, `brevora-tasks-${NEW}`]);
  sign(join(updates, PACKAGE));
  return sha256(join(top, 'bin', 'brevora-tasks'));
}

/** The manifest offering NEW at `url` with `signature`. */
export function writeManifest(updates: string, url: string, signature: string) {
  writeFileSync(
    join(updates, 'latest.json'),
    JSON.stringify({
      version: NEW,
      notes: 'Faster sync.',
      pub_date: '2026-12-15T10:00:00Z',
      platforms: { 'linux-x86_64': { url, signature } },
    }),
  );
}

/**
 * Asks the restarted process for its version: the new executable keeps the inspector address
 * it inherited, so a second WebKitWebDriver attaches to it and calls `app.version`.
 */
export async function versionOf(
  pid: number,
  exe: string,
  env: Record<string, string>,
): Promise<string> {
  const target = readFileSync(`/proc/${pid}/environ`)
    .toString()
    .split('\0')
    .find((e) => e.startsWith('WEBKIT_INSPECTOR_SERVER='))!
    .slice('WEBKIT_INSPECTOR_SERVER='.length);
  const port = await freePort();
  const driver = spawn('WebKitWebDriver', [`--port=${port}`, `--target=${target}`], {
    env,
    stdio: 'ignore',
  });
  const call = async <T>(path: string, method = 'GET', body?: unknown): Promise<T> => {
    const res = await fetch(`http://127.0.0.1:${port}${path}`, {
      method,
      headers: { 'Content-Type': 'application/json' },
      body: body === undefined ? undefined : JSON.stringify(body),
    });
    const json = (await res.json()) as { value: T & { message?: string } };
    if (!res.ok) throw new Error(`WebDriver ${path}: ${json.value?.message ?? res.status}`);
    return json.value;
  };
  try {
    await waitFor('the second WebKitWebDriver', async () => {
      return (await fetch(`http://127.0.0.1:${port}/status`)).ok;
    });
    const { sessionId } = await call<{ sessionId: string }>('/session', 'POST', {
      capabilities: { alwaysMatch: { 'webkitgtk:browserOptions': { binary: exe } } },
    });
    const s = `/session/${sessionId}`;
    const handles = await call<string[]>(`${s}/window/handles`);
    await call(`${s}/window`, 'POST', { handle: handles[0] });
    const r = await call<{ ok: boolean; v: string }>(`${s}/execute/async`, 'POST', {
      script: `const done = arguments[arguments.length - 1];
        fetch('ipc://localhost/app.version', { method: 'POST', body: '{}' })
          .then((r) => r.json()).then((v) => done({ ok: true, v }), (e) => done({ ok: false, v: String(e) }));`,
      args: [],
    });
    if (!r.ok) throw new Error(r.v);
    return r.v;
  } finally {
    driver.kill('SIGTERM');
  }
}
