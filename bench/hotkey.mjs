// Quick-add hotkey latency: from the Control+Shift+Space press (XTest) until the quick-add
// window is mapped and holds the input focus, measured by an X client watching the window.
// Between presses the window is closed again as a window manager's close button would.
//
// usage: npx tsx bench/hotkey.mjs [presses]   (needs DISPLAY; scripts/bench.sh provides one)
import { execFileSync } from 'node:child_process';
import { mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join, resolve } from 'node:path';
import { endGroup, spawnGroup } from '../e2e/processGroup.ts';

const root = resolve(import.meta.dirname, '..');
const presses = Number(process.argv[2] ?? 20);
const tool = join(root, 'build/dev/src/hotkey/brevora-hotkey-tool');
const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

const home = mkdtempSync(join(tmpdir(), 'brevora-bench-'));
const env = {
  ...process.env,
  HOME: home,
  XDG_DATA_HOME: join(home, 'data'),
  XDG_CACHE_HOME: join(home, 'cache'),
  XDG_CONFIG_HOME: join(home, 'config'),
  NO_AT_BRIDGE: '1',
};
const child = spawnGroup('dbus-run-session', ['--', join(root, 'build/dev/brevora-tasks')], {
  env,
  stdio: ['ignore', 'ignore', 'pipe'],
});
let stderr = '';
child.stderr.on('data', (c) => (stderr += c));

function quickAddXid() {
  try {
    return execFileSync('xdotool', ['search', '--name', '^Quick add$'], { env })
      .toString()
      .trim()
      .split('\n')[0];
  } catch {
    return undefined;
  }
}

function viewable(xid) {
  return /IsViewable/.test(execFileSync('xwininfo', ['-id', xid], { env }).toString());
}

try {
  let xid;
  for (let i = 0; i < 300 && !(xid = quickAddXid()); i++) await sleep(100);
  if (!xid) throw new Error(`the quick-add window never appeared: ${stderr}`);
  await sleep(2000); // let both pages settle
  if (/hotkey unavailable/.test(stderr)) throw new Error(stderr);

  const mapped = [];
  const focused = [];
  for (let i = 0; i < presses; i++) {
    const out = JSON.parse(execFileSync(tool, ['time', 'Quick add'], { env }).toString());
    if (out.error) throw new Error(out.error);
    mapped.push(out.mappedMs);
    focused.push(out.focusedMs);
    execFileSync('python3', [join(root, 'e2e/tools/wm_delete.py'), xid], { env });
    for (let j = 0; j < 100 && viewable(xid); j++) await sleep(20);
    await sleep(100);
  }
  const sorted = (xs) => [...xs].sort((a, b) => a - b);
  const pct = (xs, p) => sorted(xs)[Math.min(xs.length - 1, Math.floor((xs.length * p) / 100))];
  console.log(`quick-add hotkey, ${presses} presses (ms from key press)`);
  for (const [name, xs] of [
    ['mapped', mapped],
    ['mapped and focused', focused.map((f, i) => Math.max(f, mapped[i]))],
  ]) {
    console.log(
      `${name.padEnd(20)} median ${pct(xs, 50).toFixed(1).padStart(6)}   p90 ${pct(xs, 90)
        .toFixed(1)
        .padStart(6)}   min ${sorted(xs)[0].toFixed(1).padStart(6)}   max ${sorted(xs)
        .at(-1)
        .toFixed(1)
        .padStart(6)}`,
    );
  }
} finally {
  await endGroup(child);
  rmSync(home, { recursive: true, force: true });
}
