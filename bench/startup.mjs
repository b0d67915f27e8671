// Start-up time (process start to the main window's first paint) and idle memory (PSS of the
// app's processes, WebKit's included), beside the same figures for a bare WebKitGTK window.
//
// Each run gets a D-Bus session of its own; everything it started ends with it. The app's and
// the bare window's runs alternate, so a machine whose load changes during the series weighs on
// both alike.
//
// usage: npx tsx bench/startup.mjs [runs]   (needs DISPLAY; scripts/bench.sh provides one)
import { execFileSync } from 'node:child_process';
import { mkdtempSync, readFileSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join, resolve } from 'node:path';
import { endGroup, spawnGroup } from '../e2e/processGroup.ts';

const root = resolve(import.meta.dirname, '..');
const runs = Number(process.argv[2] ?? 5);
const IDLE_MS = 3000;

function descendants(pid, depth = Infinity) {
  let out = [];
  try {
    out = execFileSync('pgrep', ['-P', String(pid)])
      .toString()
      .trim()
      .split('\n')
      .filter(Boolean);
  } catch {
    return [];
  }
  return out.flatMap((child) => [
    Number(child),
    ...(depth > 1 ? descendants(child, depth - 1) : []),
  ]);
}

function pssKiB(pid) {
  try {
    const text = readFileSync(`/proc/${pid}/smaps_rollup`, 'utf8');
    return Number(/^Pss:\s+(\d+) kB/m.exec(text)?.[1] ?? 0);
  } catch {
    return 0;
  }
}

async function measure(command, args) {
  const home = mkdtempSync(join(tmpdir(), 'brevora-bench-'));
  const env = {
    ...process.env,
    HOME: home,
    XDG_DATA_HOME: join(home, 'data'),
    XDG_CACHE_HOME: join(home, 'cache'),
    XDG_CONFIG_HOME: join(home, 'config'),
    NO_AT_BRIDGE: '1',
    BREVORA_BENCH_FIRST_PAINT: '1',
    // The app turns WebKit's DMA-BUF renderer off by itself; the floor runs the same way.
    WEBKIT_DISABLE_DMABUF_RENDERER: process.env.WEBKIT_DISABLE_DMABUF_RENDERER ?? '1',
  };
  const t0 = performance.now();
  const child = spawnGroup('dbus-run-session', ['--', command, ...args], {
    env,
    stdio: ['ignore', 'ignore', 'pipe'],
  });
  try {
    const startup = await new Promise((ok, fail) => {
      let err = '';
      const timer = setTimeout(
        () => fail(new Error(`no first paint from ${command}: ${err}`)),
        30_000,
      );
      child.stderr.on('data', (chunk) => {
        err += chunk;
        if (/first paint/.test(err)) {
          clearTimeout(timer);
          ok(performance.now() - t0);
        }
      });
    });
    await new Promise((r) => setTimeout(r, IDLE_MS));
    // The measured program and its own children (WebKit's processes), not the session's bus
    // or what the bus started.
    const measured = descendants(child.pid, 1).filter((pid) => {
      try {
        return !readFileSync(`/proc/${pid}/comm`, 'utf8').startsWith('dbus');
      } catch {
        return false;
      }
    });
    const pids = measured.flatMap((pid) => [pid, ...descendants(pid)]);
    const pss = pids.reduce((sum, pid) => sum + pssKiB(pid), 0);
    return { startup, pssMiB: pss / 1024, processes: pids.length };
  } finally {
    await endGroup(child);
    rmSync(home, { recursive: true, force: true });
  }
}

const median = (xs) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)];

const programs = [
  { name: 'Brevora Tasks', command: join(root, 'build/dev/brevora-tasks'), results: [] },
  {
    name: 'bare WebKitGTK window',
    command: join(root, 'build/dev/bench/bench_bare_window'),
    results: [],
  },
];
for (let i = 0; i < runs; i++) {
  for (const program of programs) program.results.push(await measure(program.command, []));
}
const [app, bare] = programs.map(({ name, results }) => ({
  name,
  startupMs: median(results.map((r) => r.startup)),
  pssMiB: median(results.map((r) => r.pssMiB)),
  processes: results[0].processes,
}));
console.log(`runs: ${runs} each, medians; memory read ${IDLE_MS} ms after first paint`);
for (const r of [app, bare]) {
  console.log(
    `${r.name.padEnd(24)} start-up to first paint ${r.startupMs.toFixed(0).padStart(5)} ms   ` +
      `idle PSS ${r.pssMiB.toFixed(1).padStart(6)} MiB over ${r.processes} processes`,
  );
}
console.log(
  `ratio app/bare: start-up ${(app.startupMs / bare.startupMs).toFixed(2)}x, memory ${(app.pssMiB / bare.pssMiB).toFixed(2)}x`,
);
