// @vitest-environment node
import { addDays } from './dateKeys';
import { groupTasks, openTotal, type GroupedTasks } from './dueGrouping';
import { normalizeTask, type Task } from './records';

const TODAY = '2026-03-25';
const task = (id: string, raw: Record<string, unknown> = {}): Task =>
  normalizeTask({ id, status: 'TODO', ...raw });
const ids = (grouped: GroupedTasks<Task>) =>
  Object.fromEntries(Object.entries(grouped).map(([k, v]) => [k, v.map((t: Task) => t.id)]));

describe('groupTasks buckets', () => {
  it.each([
    ['yesterday', { dueDate: addDays(TODAY, -1) }, 'overdue'],
    ['today', { dueDate: TODAY }, 'today'],
    ['tomorrow', { dueDate: addDays(TODAY, 1) }, 'thisWeek'],
    ['today + 7', { dueDate: addDays(TODAY, 7) }, 'thisWeek'],
    ['today + 8', { dueDate: addDays(TODAY, 8) }, 'later'],
    ['no date', {}, 'noDate'],
    ['done and overdue', { status: 'DONE', dueDate: '2020-01-01' }, 'completed'],
    ['blocked with a date', { status: 'BLOCKED', dueDate: TODAY }, 'today'],
    ['timestamp, no zone shift', { dueDate: `${TODAY}T23:30:00-11:00` }, 'today'],
    ['timestamp of the evening before', { dueDate: '2026-03-24T23:59:59Z' }, 'overdue'],
  ])('%s goes to %s', (_, raw, bucket) => {
    const grouped = groupTasks([task('a', raw)], TODAY);
    expect(grouped[bucket as keyof GroupedTasks]).toHaveLength(1);
  });

  it('counts this week across a month end by calendar days', () => {
    const grouped = groupTasks(
      [task('in', { dueDate: '2026-04-07' }), task('out', { dueDate: '2026-04-08' })],
      '2026-03-31',
    );
    expect(ids(grouped)).toMatchObject({ thisWeek: ['in'], later: ['out'] });
  });

  it('gives six empty buckets and no open tasks for an empty list', () => {
    const grouped = groupTasks([], TODAY);
    expect(grouped).toEqual({
      overdue: [],
      today: [],
      thisWeek: [],
      later: [],
      noDate: [],
      completed: [],
    });
    expect(openTotal(grouped)).toBe(0);
  });
});

describe('groupTasks order', () => {
  it('sorts dated buckets by date, then priority, keeping ties stable', () => {
    const tasks = [
      task('low-27', { dueDate: '2026-03-27', priority: 'LOW' }),
      task('crit-27', { dueDate: '2026-03-27T10:00:00Z', priority: 'CRITICAL' }),
      task('med-26-a', { dueDate: '2026-03-26', priority: 'MEDIUM' }),
      task('high-27', { dueDate: '2026-03-27', priority: 'HIGH' }),
      task('med-26-b', { dueDate: '2026-03-26', priority: 'MEDIUM' }),
    ];
    expect(groupTasks(tasks, TODAY).thisWeek.map((t) => t.id)).toEqual([
      'med-26-a',
      'med-26-b',
      'crit-27',
      'high-27',
      'low-27',
    ]);
  });

  it('sorts undated tasks by priority alone, stable', () => {
    const tasks = [
      task('m1', { priority: 'MEDIUM' }),
      task('l1', { priority: 'LOW' }),
      task('c1', { priority: 'CRITICAL' }),
      task('m2', { priority: 'MEDIUM' }),
    ];
    expect(groupTasks(tasks, TODAY).noDate.map((t) => t.id)).toEqual(['c1', 'm1', 'm2', 'l1']);
  });

  it('sorts completed tasks newest first, those without a time last', () => {
    const tasks = [
      task('none-1', { status: 'DONE' }),
      task('old', { status: 'DONE', completedAt: '2026-03-01T10:00:00Z' }),
      task('new', { status: 'DONE', completedAt: '2026-03-24T10:00:00Z' }),
      task('none-2', { status: 'DONE', completedAt: null }),
      task('mid', { status: 'DONE', completedAt: '2026-03-10T10:00:00Z' }),
    ];
    expect(groupTasks(tasks, TODAY).completed.map((t) => t.id)).toEqual([
      'new',
      'mid',
      'old',
      'none-1',
      'none-2',
    ]);
  });

  it('counts the five open buckets only', () => {
    const tasks = [
      task('a', { dueDate: '2026-01-01' }),
      task('b', { dueDate: TODAY }),
      task('c', { dueDate: '2026-03-30' }),
      task('d', { dueDate: '2027-01-01' }),
      task('e'),
      task('f', { status: 'DONE' }),
    ];
    expect(openTotal(groupTasks(tasks, TODAY))).toBe(5);
  });
});
