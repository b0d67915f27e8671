// Each benchmark once, with its smallest sizes, so that one that no longer runs fails here rather
// than on the day its figures are needed. Only that it ends well and prints its figures is
// checked; no time or size is asserted.
import { execFile } from 'node:child_process';
import { join } from 'node:path';
import { describe, expect, it } from 'vitest';
import { ROOT } from './harness';

interface Run {
  code: number | null;
  out: string;
  err: string;
}

function run(command: string, args: string[], env: Record<string, string> = {}): Promise<Run> {
  return new Promise((resolve) => {
    execFile(
      command,
      args,
      { cwd: ROOT, env: { ...process.env, ...env }, maxBuffer: 16 << 20 },
      (error, out, err) => {
        const code = error ? (typeof error.code === 'number' ? error.code : -1) : 0;
        resolve({ code, out, err });
      },
    );
  });
}

const tsx = (script: string, ...args: string[]) => ({
  command: 'npx',
  args: ['--no-install', 'tsx', join('bench', script), ...args],
});

// Each with the lines that carry its figures.
const benches: {
  name: string;
  command: string;
  args: string[];
  env?: Record<string, string>;
  figures: RegExp[];
}[] = [
  {
    name: 'start-up and idle memory beside the bare window',
    ...tsx('startup.mjs', '1'),
    figures: [
      /^Brevora Tasks .*first paint +\d+ ms .*PSS +[\d.]+ MiB/m,
      /^bare WebKitGTK window .*first paint +\d+ ms/m,
      /^ratio app\/bare: start-up [\d.]+x, memory [\d.]+x/m,
    ],
  },
  {
    name: 'fetch_bytes beside curl',
    command: join(ROOT, 'build/dev/bench/bench_fetch_bytes'),
    args: ['1'],
    figures: [/median +[\d.]+ s +[\d.]+ MB\/s +peak RSS/m],
  },
  {
    name: 'IPC round trip',
    ...tsx('ipc-roundtrip.ts', '2'),
    figures: [/^app\.version +mean [\d.]+ +median \d+/m, /^web fetch \(same server\) +mean/m],
  },
  {
    name: 'quick-add hotkey on X11',
    ...tsx('hotkey.mjs', '1'),
    figures: [/^mapped and focused +median +[\d.]+/m],
  },
  {
    name: 'quick-add shortcut through the portal',
    ...tsx('hotkey-portal.mjs', '1'),
    figures: [/^shown and focused +median +[\d.]+/m],
  },
  {
    name: 'quick-add hotkey to the first typed character',
    ...tsx('quickAddKeys.ts', '1'),
    figures: [/^first character painted +median +[\d.]+/m],
  },
  {
    name: 'task list: completing a task, start-up from the cache',
    ...tsx('taskList.ts', '1', '200'),
    figures: [
      /^list regrouped +median +[\d.]+/m,
      /^task list from cache +median +[\d.]+/m,
      /^bare WebKitGTK window +median +[\d.]+/m,
    ],
  },
  {
    name: 'idle CPU and memory, shown and hidden, beside the bare window',
    ...tsx('idle.ts', '2', '200'),
    figures: [
      /^app, list shown +CPU +[\d.]+ % of one core +PSS +[\d.]+ MiB/m,
      /^app, hidden to the tray +CPU +[\d.]+ % .*PSS +[\d.]+ MiB/m,
      /^bare WebKitGTK window +CPU +[\d.]+ % .*PSS +[\d.]+ MiB/m,
    ],
  },
  {
    name: 'interface core: normalising and grouping',
    ...tsx('ui-core.bench.ts'),
    env: { BENCH_RUNS: '1' },
    figures: [/^group 1,000 tasks +median [\d.]+ ms/m],
  },
];

describe('benchmarks run', () => {
  it.each(benches)(
    '$name',
    async ({ command, args, env, figures }) => {
      const r = await run(command, args, env);
      expect(r.code, `${command} ${args.join(' ')}\n${r.out}\n${r.err}`).toBe(0);
      for (const figure of figures) expect(r.out).toMatch(figure);
    },
    240_000,
  );
});
