// @vitest-environment node
import { addDays } from './dateKeys';
import { groupTasks, type GroupedTasks } from './dueGrouping';
import { normalizeTask, type Task } from './records';
import {
  countCompletedToday,
  countedLabel,
  myDayButtonCount,
  droppedChangesText,
  localKeyOf,
  moveSelection,
  myDaySet,
  noMatchText,
  offlineText,
  pendingChangesText,
  projectStatusLabel,
  timelineText,
  todaysClearText,
  viewHeading,
  viewLists,
  type ViewInput,
} from './taskListView';

const TODAY = '2026-03-25';
const task = (id: string, raw: Record<string, unknown> = {}): Task =>
  normalizeTask({ id, title: id, status: 'TODO', project: { id: 'p1', name: 'Website' }, ...raw });
const ids = (list: { id: string }[]) => list.map((t) => t.id);

const TASKS = [
  task('late', { dueDate: addDays(TODAY, -2) }),
  task('now', { dueDate: TODAY, project: { id: 'p2', name: 'Mobile app' } }),
  task('soon', { dueDate: addDays(TODAY, 3), parent: { id: 'x', title: 'Launch plan' } }),
  task('far', { dueDate: addDays(TODAY, 30), assignee: { id: 'u', name: 'Quill' } }),
  task('undated', { project: { id: 'p2', name: 'Mobile app' } }),
  task('done', { status: 'DONE', completedAt: '2026-03-25T08:00:00Z' }),
  task('done-app', {
    status: 'DONE',
    completedAt: '2026-03-24T08:00:00Z',
    project: { id: 'p2', name: 'Mobile app' },
  }),
];
const GROUPED = groupTasks(TASKS, TODAY);

const input = (over: Partial<ViewInput> = {}): ViewInput => ({
  grouped: GROUPED,
  projectGrouped: null,
  myDay: false,
  projectId: null,
  myDayIds: myDaySet(GROUPED, TODAY, []),
  query: '',
  justAddedIds: [],
  ...over,
});
const shown = (grouped: GroupedTasks<Task>) =>
  Object.fromEntries(Object.entries(grouped).map(([k, v]) => [k, ids(v)]));

describe('myDaySet', () => {
  it.each([
    ['overdue and today without pins', [], ['late', 'now']],
    ['adds a pin', ['far'], ['late', 'now', 'far']],
    ['lists a pinned overdue task once', ['late'], ['late', 'now']],
    ['drops a pinned completed task', ['done'], ['late', 'now']],
    ['ignores a pin of a task not in the list', ['gone'], ['late', 'now']],
  ])('%s', (_, pins, want) => {
    expect([...myDaySet(GROUPED, TODAY, pins)]).toEqual(want);
  });

  it('moves a task due yesterday into My Day at midnight without a refetch', () => {
    const tomorrow = addDays(TODAY, 1);
    expect([...myDaySet(groupTasks(TASKS, tomorrow), tomorrow, [])]).toEqual(['late', 'now']);
  });
});

describe('viewLists', () => {
  it('shows the store grouped unchanged with no filter', () => {
    const v = viewLists(input());
    expect(v.buckets).toBe(GROUPED);
    expect(v.openCount).toBe(5);
    expect(v.fromProjectView).toBe(false);
  });

  it.each([
    ['a title', 'SOON', ['soon'], []],
    ['a project name, completed included', 'mobile', ['now', 'undated'], ['done-app']],
    ['a parent title', 'launch', ['soon'], []],
    ['an assignee name', 'quill', ['far'], []],
    ['surrounding spaces', '  late ', ['late'], []],
  ])('searches %s', (_, query, open, completed) => {
    const v = viewLists(input({ query }));
    expect(ids(v.navOrder)).toEqual(open);
    expect(ids(v.buckets.completed)).toEqual(completed);
    expect(v.openCount).toBe(open.length);
  });

  it('narrows open buckets to My Day but keeps completed', () => {
    const v = viewLists(input({ myDay: true }));
    expect(ids(v.navOrder)).toEqual(['late', 'now']);
    expect(ids(v.buckets.completed)).toEqual(['done', 'done-app']);
  });

  it('narrows to the filtered project until its own tasks load, completed too', () => {
    const v = viewLists(input({ projectId: 'p2' }));
    expect(shown(v.buckets)).toMatchObject({
      today: ['now'],
      noDate: ['undated'],
      completed: ['done-app'],
    });
  });

  it('uses the project view once loaded, not with My Day on', () => {
    const projectGrouped = groupTasks(
      [task('other', { project: { id: 'p2', name: 'Mobile app' } })],
      TODAY,
    );
    expect(ids(viewLists(input({ projectId: 'p2', projectGrouped })).navOrder)).toEqual(['other']);
    const both = viewLists(input({ projectId: 'p2', projectGrouped, myDay: true }));
    expect(both.fromProjectView).toBe(false);
    expect(ids(both.navOrder)).toEqual(['now']);
  });

  it('lifts just-added tasks out in their order, skipping ones not open in the view', () => {
    const v = viewLists(input({ justAddedIds: ['undated', 'done', 'gone', 'soon'] }));
    expect(ids(v.justAdded)).toEqual(['undated', 'soon']);
    expect(ids(v.buckets.noDate)).toEqual([]);
    expect(ids(v.buckets.thisWeek)).toEqual([]);
    expect(ids(v.buckets.completed)).toEqual(['done', 'done-app']);
    // Keyboard order keeps them at their bucket position; the open count includes them.
    expect(ids(v.navOrder)).toEqual(['late', 'now', 'soon', 'far', 'undated']);
    expect(v.openCount).toBe(5);
  });
});

describe('moveSelection', () => {
  const order = [{ id: 'a' }, { id: 'b' }, { id: 'c' }];
  it.each([
    ['j with no selection', null, 1, 'a'],
    ['k with no selection', null, -1, 'a'],
    ['j in the middle', 'b', 1, 'c'],
    ['j at the end stays', 'c', 1, 'c'],
    ['k at the start stays', 'a', -1, 'a'],
    ['a selection no longer in the order', 'gone', -1, 'a'],
  ] as const)('%s', (_, current, step, want) => {
    expect(moveSelection(order, current, step)).toBe(want);
  });
  it('selects nothing in an empty order', () => expect(moveSelection([], null, 1)).toBeNull());
});

describe('texts', () => {
  it.each([
    [1, '1 change saved offline · will sync when you reconnect'],
    [2, '2 changes saved offline · will sync when you reconnect'],
  ])('pending %i', (n, want) => expect(pendingChangesText(n)).toBe(want));

  it.each([
    [
      1,
      'One offline change could not be saved and was discarded. Check that task and redo it if it still matters.',
    ],
    [
      3,
      '3 offline changes could not be saved and were discarded. Check those tasks and redo them if it still matters.',
    ],
  ])('dropped %i', (n, want) => expect(droppedChangesText(n)).toBe(want));

  it('names the cached fetch time or "earlier"', () => {
    const at = new Date(2026, 2, 25, 9, 5).getTime();
    expect(offlineText(at, 'en-GB')).toBe('Offline. Showing tasks from 09:05.');
    expect(offlineText(null)).toBe('Offline. Showing tasks from earlier.');
  });

  it.each([
    [3, 0, '3 tasks done.'],
    [1, 0, '1 task done.'],
    [2, 1, '2 done, 1 by your agents.'],
  ])("today's clear %i/%i", (n, m, want) => expect(todaysClearText(n, m)).toBe(want));

  it.each([
    ['ON_HOLD', 'On hold'],
    ['ACTIVE', 'Active'],
    ['', ''],
  ])('status badge %s', (status, want) => expect(projectStatusLabel(status)).toBe(want));

  it.each([
    ['2026-01-05', '2026-02-10', 'Jan 5 – Feb 10'],
    [null, '2026-02-10', '… – Feb 10'],
    ['2026-01-05', null, 'Jan 5 – …'],
    [null, null, ''],
  ])('timeline %s %s', (start, end, want) => expect(timelineText(start, end, 'en-US')).toBe(want));

  it.each([
    ['My Day wins over a project', { myDay: true, projectName: 'Ops' }, 'My Day', '3 focused'],
    ['the filtered project', { myDay: false, projectName: 'Ops' }, 'Ops', '7 open'],
    ['no filter', { myDay: false, projectName: null }, 'My tasks', '7 open'],
  ])('view header: %s', (_name, input, title, count) =>
    expect(viewHeading({ ...input, openCount: 7, focusedCount: 3 })).toEqual({ title, count }),
  );

  it.each([
    [true, 2, ' · 2'],
    [true, 0, ''],
    [false, 2, ''],
  ])('My Day button count, on %s with %i', (on, n, want) =>
    expect(myDayButtonCount(on, n)).toBe(want),
  );

  it('counts a label', () => expect(countedLabel('No date', 12)).toBe('No date · 12'));

  it('quotes the trimmed query', () => expect(noMatchText('  web ')).toBe('No tasks match "web".'));
});

describe('countCompletedToday', () => {
  it('counts done tasks whose completion falls on the local date', () => {
    const local = (h: number, day = 25) => new Date(2026, 2, day, h).toISOString();
    const tasks = [
      task('a', { status: 'DONE', completedAt: local(0) }),
      task('b', { status: 'DONE', completedAt: local(23) }),
      task('c', { status: 'DONE', completedAt: local(23, 24) }),
      task('d', { status: 'DONE', completedAt: null }),
      task('e', { status: 'TODO', completedAt: local(10) }),
    ];
    expect(countCompletedToday(tasks, TODAY, localKeyOf)).toBe(2);
  });
});
