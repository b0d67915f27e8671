// Figures for the interface core: normalising and grouping 1,000 tasks as the service sends
// them. Run: npx tsx bench/ui-core.bench.ts  (prints figures; nothing here fails on a time).

import { addDays, todayKey } from '../ui/core/dateKeys';
import { groupTasks, openTotal } from '../ui/core/dueGrouping';
import { normalizeTask, type Task } from '../ui/core/records';

const COUNT = 1000;
const RUNS = Number(process.env.BENCH_RUNS ?? 300);
const WARMUP = 30;
const TODAY = todayKey(Date.now());
const STATUSES = ['TODO', 'IN_PROGRESS', 'REVIEW', 'DONE', 'BLOCKED', 'done'];
const PRIORITIES = ['LOW', 'MEDIUM', 'HIGH', 'CRITICAL', 'URGENT'];

// A deterministic mix of the shapes the service sends: nested and flat projects, parents,
// timestamps and plain keys, numbers as ids, missing fields.
function rawTasks(): unknown[] {
  return Array.from({ length: COUNT }, (_, i) => {
    const due = i % 7 === 0 ? null : addDays(TODAY, (i % 40) - 15);
    return {
      id: i % 3 === 0 ? i : `tsk_${i}`,
      title: `Task number ${i} about something`,
      description: i % 4 === 0 ? null : `Details for ${i}`,
      status: STATUSES[i % STATUSES.length],
      priority: PRIORITIES[i % PRIORITIES.length],
      dueDate: due && i % 2 === 0 ? `${due}T17:00:00.000Z` : due,
      progress: i % 100,
      completedAt:
        i % STATUSES.length === 3 ? new Date(Date.now() - i * 60_000).toISOString() : null,
      ...(i % 2 === 0
        ? {
            project: {
              id: `prj_${i % 8}`,
              name: `Project ${i % 8}`,
              color: '#6366f1',
              status: 'ACTIVE',
            },
          }
        : { projectId: `prj_${i % 8}`, projectName: `Project ${i % 8}`, projectColor: '#0ea5e9' }),
      ...(i % 5 === 0 ? { parentId: `tsk_${i - 1}`, parentTitle: 'Parent' } : {}),
      hasSubtasks: i % 9 === 0,
      openSubtaskCount: i % 9 === 0 ? 2 : undefined,
      recurringRule: i % 11 === 0 ? 'FREQ=WEEKLY' : null,
      assignee: { id: 'usr_dana', name: 'Dana' },
    };
  });
}

function measure(label: string, fn: () => unknown): void {
  for (let i = 0; i < WARMUP; i += 1) fn();
  const times: number[] = [];
  for (let i = 0; i < RUNS; i += 1) {
    const start = performance.now();
    fn();
    times.push(performance.now() - start);
  }
  times.sort((a, b) => a - b);
  const pick = (q: number) => times[Math.min(times.length - 1, Math.floor(q * times.length))]!;
  const median = pick(0.5);
  console.log(
    `${label.padEnd(34)} median ${median.toFixed(3)} ms   p95 ${pick(0.95).toFixed(3)} ms   ` +
      `min ${times[0]!.toFixed(3)} ms   (${Math.round((COUNT / median) * 1000).toLocaleString('en-US')} tasks/s)`,
  );
}

const raw = rawTasks();
const tasks: Task[] = raw.map(normalizeTask);
const grouped = groupTasks(tasks, TODAY);

console.log(
  `ui-core bench: ${COUNT} tasks, ${RUNS} runs after ${WARMUP} warm-up runs, Node ${process.version}`,
);
console.log(
  `buckets: ${Object.entries(grouped)
    .map(([k, v]) => `${k} ${v.length}`)
    .join(', ')}; open ${openTotal(grouped)}`,
);
measure('normalise 1,000 tasks', () => raw.map(normalizeTask));
measure('group 1,000 tasks', () => groupTasks(tasks, TODAY));
measure('normalise + group 1,000 tasks', () => groupTasks(raw.map(normalizeTask), TODAY));
const body = JSON.stringify(raw);
measure('JSON.parse + normalise + group', () =>
  groupTasks((JSON.parse(body) as unknown[]).map(normalizeTask), TODAY),
);
