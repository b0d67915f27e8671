import { describe, expect, it } from 'vitest';
import {
  agentDueText,
  agentFilterCounts,
  agentSearchText,
  agentStateOf,
  delegatedQueryParams,
  filterAgentTasks,
  groupAgentTasks,
  needsYouMarkText,
  summarizeDelegated,
} from './agentWork';
import { normalizeTask, type Task } from './records';

function task(id: string, status: string, extra: Record<string, unknown> = {}): Task {
  return normalizeTask({
    id,
    title: `Task ${id}`,
    status,
    projectId: 'p1',
    projectName: 'Ops',
    ...extra,
  });
}

const LIST = [
  task('1', 'BLOCKED', { assignee: { id: 'a1', name: 'Ada' } }),
  task('2', 'IN_PROGRESS', { title: 'Quarterly summary', projectName: 'Reports' }),
  task('3', 'DONE', { completedAt: '2026-12-14T10:00:00Z' }),
  task('4', 'TODO', { parent: { id: 'x', title: 'Launch plan' } }),
  task('5', 'REVIEW'),
];

describe('delegated list', () => {
  it.each([
    [[], 'idle'],
    [['DONE'], 'idle'],
    [['DONE', 'REVIEW'], 'working'],
    [['TODO', 'BLOCKED'], 'needs-you'],
  ])('agent state of %j is %s', (statuses, want) => {
    expect(agentStateOf(statuses.map((s, i) => task(String(i), s)))).toBe(want);
  });

  it('summarises blocked tasks and the active count (blocked counts as active)', () => {
    const s = summarizeDelegated(LIST);
    expect(s.blocked.map((t) => t.id)).toEqual(['1']);
    expect(s.activeCount).toBe(4);
    expect(s.agentState).toBe('needs-you');
  });

  it('asks for 100 tasks with done ones of the last 14 days', () => {
    expect(delegatedQueryParams('2026-03-05')).toEqual({
      limit: 100,
      includeDoneSince: '2026-02-19',
    });
  });
});

describe('filters and search', () => {
  it.each([
    ['active', '', ['1', '2', '4', '5']],
    ['needs-you', '', ['1']],
    ['running', '', ['2', '4', '5']],
    ['done', '', ['3']],
    ['all', '', ['1', '2', '3', '4', '5']],
    // The project name matches though the title does not.
    ['all', '  REPORT ', ['2']],
    ['all', 'ada', ['1']],
    ['all', 'launch', ['4']],
    ['active', 'nothing like it', []],
  ] as const)('filter %s with search %j', (filter, search, ids) => {
    expect(filterAgentTasks(LIST, filter, search).map((t) => t.id)).toEqual(ids);
  });

  it('counts each filter over the tasks that pass the search alone', () => {
    expect(agentFilterCounts(LIST, '')).toEqual({
      active: 4,
      'needs-you': 1,
      running: 3,
      done: 1,
      all: 5,
    });
    expect(agentFilterCounts(LIST, 'task 3')).toEqual({
      active: 0,
      'needs-you': 0,
      running: 0,
      done: 1,
      all: 1,
    });
  });

  it('builds the search text from the parts present, lower-cased', () => {
    expect(agentSearchText(LIST[0]!)).toBe('task 1 ada ops');
    expect(agentSearchText(LIST[3]!)).toBe('task 4 ops launch plan');
  });

  it('puts blocked tasks first in their own group, keeping the order', () => {
    const groups = groupAgentTasks(filterAgentTasks(LIST, 'all', ''));
    expect(groups.needsYou.map((t) => t.id)).toEqual(['1']);
    expect(groups.others.map((t) => t.id)).toEqual(['2', '3', '4', '5']);
  });
});

describe('texts', () => {
  it.each([
    [0, null],
    [1, '1 needs you'],
    [2, '2 need you'],
  ])('mark for %i blocked', (n, want) => expect(needsYouMarkText(n)).toBe(want));

  const short = (key: string) => `short(${key})`;
  it.each([
    ['TODO', null, '', 'normal'],
    ['DONE', '2026-01-01', '', 'normal'],
    ['TODO', '2026-05-10', 'Today', 'normal'],
    ['BLOCKED', '2026-05-09', 'short(2026-05-09)', 'overdue'],
    ['REVIEW', '2026-05-11', 'short(2026-05-11)', 'normal'],
  ])('due column for %s due %s', (status, dueDate, text, tone) => {
    expect(
      agentDueText({ status: status as Task['status'], dueDate }, '2026-05-10', short),
    ).toEqual({
      text,
      tone,
    });
  });
});
