// What the app costs while nobody uses it: CPU time and memory of all its processes (the app and
// WebKit's web and network processes), signed in with the user's tasks loaded, first with the
// list shown, then with the main window hidden to the tray; beside a bare WebKitGTK window in the
// same run. CPU is the processes' own time (utime + stime), so a machine loaded by other work
// weighs little on it; memory is PSS.
//
// usage: npx tsx bench/idle.ts [seconds] [tasks]   (defaults 60 and 1000; needs DISPLAY)
// The service listens on BREVORA_E2E_SERVICE_PORT (default 3001).
import { execFileSync, type ChildProcess } from 'node:child_process';
import { readFileSync } from 'node:fs';
import { join } from 'node:path';
import { pgrep } from '../e2e/basics.ts';
import { ROOT, sleep, waitFor, type App } from '../e2e/harness.ts';
import { endGroup, spawnGroup } from '../e2e/processGroup.ts';
import { Desk, startService } from '../e2e/desk.ts';
import { seedTasks, signInAndLoadAll } from './taskListLoad.ts';

const seconds = Number(process.argv[2] ?? 60);
const TASKS = Number(process.argv[3] ?? 1_000);
// Loading the list, and hiding the window, leave some seconds of work behind them (layout and
// paint of the rows; WebKit suspending the hidden page): idle starts after it.
// BENCH_IDLE_SETTLE_MS sets it (the figures before this wait was raised used 3,000).
const SETTLE_MS = Number(process.env.BENCH_IDLE_SETTLE_MS ?? Math.min(15_000, seconds * 1000));
const TICKS_PER_S = Number(execFileSync('getconf', ['CLK_TCK']).toString().trim()) || 100;

/** `pid` and every process below it. */
function tree(pid: number): number[] {
  return [pid, ...pgrep(['-P', String(pid)]).flatMap(tree)];
}

function comm(pid: number): string {
  try {
    return readFileSync(`/proc/${pid}/comm`, 'utf8').trim();
  } catch {
    return '';
  }
}

/** utime + stime of one process in clock ticks; undefined once it is gone. */
function cpuTicks(pid: number): number | undefined {
  try {
    const stat = readFileSync(`/proc/${pid}/stat`, 'utf8');
    // Fields after the command's closing parenthesis; utime and stime are the 14th and 15th.
    const rest = stat.slice(stat.lastIndexOf(')') + 2).split(' ');
    return Number(rest[11]) + Number(rest[12]);
  } catch {
    return undefined;
  }
}

/** PSS and private memory (what ending the process gives back) of one process, in KiB. */
function memoryKiB(pid: number): { pss: number; private: number } {
  try {
    const text = readFileSync(`/proc/${pid}/smaps_rollup`, 'utf8');
    const field = (name: string) =>
      Number(new RegExp(`^${name}:\\s+(\\d+) kB`, 'm').exec(text)?.[1] ?? 0);
    return { pss: field('Pss'), private: field('Private_Clean') + field('Private_Dirty') };
  } catch {
    return { pss: 0, private: 0 };
  }
}

interface Idle {
  /** CPU time over the interval as a share of one core, in per cent. */
  cpuPercent: number;
  pssMiB: number;
  privateMiB: number;
  /** CPU milliseconds over the interval, by process name. */
  cpuMsBy: Record<string, number>;
  /** PSS in MiB, by process name. */
  pssMiBBy: Record<string, number>;
}

/** Sleeps `seconds` and reads what the processes under `root` used meanwhile. */
async function idleFigures(root: number): Promise<Idle> {
  const pids = tree(root);
  const before = new Map(pids.map((p) => [p, cpuTicks(p)]));
  const t0 = performance.now();
  await sleep(seconds * 1000);
  const wall = (performance.now() - t0) / 1000;
  let ticks = 0;
  const cpuMsBy: Record<string, number> = {};
  // Processes started meanwhile count from zero; those that ended are left out.
  for (const pid of tree(root)) {
    const end = cpuTicks(pid);
    if (end === undefined) continue;
    const used = end - (before.get(pid) ?? 0);
    ticks += used;
    const name = comm(pid);
    cpuMsBy[name] = (cpuMsBy[name] ?? 0) + (used * 1000) / TICKS_PER_S;
  }
  const now = tree(root);
  const memory = now.map(memoryKiB);
  return {
    cpuPercent: (ticks / TICKS_PER_S / wall) * 100,
    pssMiB: memory.reduce((sum, m) => sum + m.pss, 0) / 1024,
    privateMiB: memory.reduce((sum, m) => sum + m.private, 0) / 1024,
    cpuMsBy,
    pssMiBBy: Object.fromEntries(now.map((pid, i) => [comm(pid), memory[i]!.pss / 1024])),
  };
}

/** Dana's list of `TASKS` spread over the buckets, loaded to the end. */
async function loadList(app: App) {
  await seedTasks(TASKS, 'Idle');
  return signInAndLoadAll(app, TASKS);
}

async function bareFigures() {
  const child: ChildProcess = spawnGroup(
    'dbus-run-session',
    ['--', join(ROOT, 'build/dev/bench/bench_bare_window')],
    {
      env: { ...process.env, NO_AT_BRIDGE: '1' },
      stdio: ['ignore', 'ignore', 'pipe'],
    },
  );
  let err = '';
  child.stderr!.on('data', (chunk) => (err += chunk));
  try {
    await waitFor('the bare window to paint', () => err.includes('first paint'), 30_000);
    await sleep(SETTLE_MS);
    // The window and its web processes, not the session's bus.
    const window = tree(child.pid!).find((p) => comm(p) === 'bench_bare_wind');
    if (!window) throw new Error(`no bare window process under ${child.pid}`);
    return await idleFigures(window);
  } finally {
    await endGroup(child);
  }
}

function line(name: string, r: Idle) {
  const each = Object.keys(r.pssMiBBy).map(
    (p) => `${p} ${(r.cpuMsBy[p] ?? 0).toFixed(0)} ms, ${r.pssMiBBy[p]!.toFixed(1)} MiB`,
  );
  return (
    `${name.padEnd(30)} CPU ${r.cpuPercent.toFixed(3).padStart(7)} % of one core   ` +
    `PSS ${r.pssMiB.toFixed(1).padStart(6)} MiB   private ${r.privateMiB.toFixed(1).padStart(6)} MiB\n` +
    `${''.padEnd(30)} by process (CPU time, PSS): ${each.join('; ')}`
  );
}

async function main() {
  const svc = await startService(30_000);
  const desk = new Desk();
  await desk.open();
  try {
    const app = await desk.start();
    let shown: Idle;
    let hidden: Idle;
    let rows: number;
    try {
      rows = await loadList(app);
      await sleep(SETTLE_MS);
      shown = await idleFigures(app.pid());
      await app.invoke('main', 'window.close');
      await waitFor('the main window to hide', () => !app.isViewable('main'), 10_000);
      await sleep(SETTLE_MS);
      hidden = await idleFigures(app.pid());
    } finally {
      await app.stop();
    }
    const bare = await bareFigures();
    console.log(
      `idle for ${seconds} s each, signed in, ${TASKS} tasks loaded (${rows} open rows listed)`,
    );
    console.log(line('app, list shown', shown));
    console.log(line('app, hidden to the tray', hidden));
    console.log(line('bare WebKitGTK window', bare));
    console.log(
      `ratio app/bare memory: shown ${(shown.pssMiB / bare.pssMiB).toFixed(2)}x, ` +
        `hidden ${(hidden.pssMiB / bare.pssMiB).toFixed(2)}x`,
    );
  } finally {
    await desk.close();
    await svc.close();
  }
}

main().catch((e: unknown) => {
  console.error(e);
  process.exitCode = 1;
});
