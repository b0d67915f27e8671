import type { IssueStatus } from './enums';
import { OPEN_ISSUE_STATUSES } from './enums';
import { GENERAL_PROJECT_ID } from './filters';
import {
  descriptionRows,
  countChip,
  issueEmptyText,
  issueRowMeta,
  moveToChoices,
  nextIssueLimit,
  partialLogMessage,
  pendingSize,
  projectFilterResetDue,
  statusIssues,
  visibleIssues,
  type IssueFilters,
  type ProjectFilterCheck,
} from './issues';
import type { Issue } from './records';

const person = (id: string, name: string) => ({ id, name, avatar: null, isAgentPersona: false });

const issue = (id: string, over: Partial<Issue> = {}): Issue => ({
  id,
  projectId: 'p1',
  title: `Issue ${id}`,
  description: null,
  type: 'TECHNICAL',
  severity: 'MEDIUM',
  status: 'OPEN',
  reportedAt: '2026-12-01T10:00:00Z',
  targetResolutionAt: null,
  resolvedAt: null,
  resolution: null,
  updateRevision: 1,
  reporter: person('u1', 'Dana Whitfield'),
  owner: null,
  linkedTaskId: null,
  linkedRiskId: null,
  linkedCrId: null,
  projectName: 'Website',
  ...over,
});

const ISSUES = [
  issue('a', { title: 'Checkout times out' }),
  issue('b', { status: 'RESOLVED' }),
  issue('c', { projectId: null, projectName: null, reporter: person('u2', 'Sam') }),
  issue('d', { projectId: 'p2', projectName: 'Mobile app', reporter: null }),
  issue('e', { status: 'INVESTIGATING', owner: person('u2', 'Sam'), reporter: null }),
];

const ALL: IssueFilters = {
  project: null,
  statuses: OPEN_ISSUE_STATUSES,
  scope: 'all',
  userId: 'u1',
  search: '',
};

describe('issue list filters', () => {
  it.each<[string, Partial<IssueFilters>, string[]]>([
    ['the default statuses hide a resolved issue', {}, ['a', 'c', 'd', 'e']],
    ['every status', { statuses: [] }, ['a', 'b', 'c', 'd', 'e']],
    ['a project', { project: 'p2' }, ['d']],
    ['issues without a project', { project: GENERAL_PROJECT_ID }, ['c']],
    ['mine: owned or reported', { scope: 'mine' }, ['a']],
    ['mine with an unknown user shows all', { scope: 'mine', userId: null }, ['a', 'c', 'd', 'e']],
    ['search in titles, trimmed and any case', { search: '  CHECKOUT ' }, ['a']],
    ['search in project names', { search: 'mobile' }, ['d']],
  ])('%s', (_, over, ids) => {
    expect(visibleIssues(ISSUES, { ...ALL, ...over }).map((i) => i.id)).toEqual(ids);
  });

  it('counts the mine scope over project and status filtered issues only', () => {
    expect(
      statusIssues(ISSUES, { project: 'p1', statuses: OPEN_ISSUE_STATUSES }).map((i) => i.id),
    ).toEqual(['a', 'e']);
  });
});

describe('resetting a stored project filter', () => {
  const check: ProjectFilterCheck = {
    loaded: true,
    fetching: false,
    unknown: true,
    dataUpdatedAt: 100,
    setOver: null,
  };
  it.each<[string, Partial<ProjectFilterCheck>, boolean]>([
    ['a stored project with no loaded issue, once loaded', {}, true],
    ['a known project', { unknown: false }, false],
    ['before the list loaded', { loaded: false }, false],
    ['while the list is fetched', { fetching: true }, false],
    // Set over a list received at 100 (a project's first issue just logged)...
    ['set over the shown list, before its refetch', { setOver: 100 }, false],
    ['set over the shown list, while it refetches', { setOver: 100, fetching: true }, false],
    [
      'set over an older list, once a newer one lacks it',
      { setOver: 100, dataUpdatedAt: 180 },
      true,
    ],
  ])('%s', (_, over, due) => {
    expect(projectFilterResetDue({ ...check, ...over })).toBe(due);
  });
});

describe('issue list texts', () => {
  it.each<[string, number, number, string | null, string]>([
    [
      'zzz',
      500,
      800,
      null,
      'No match for "zzz" in the 500 issues loaded. More exist, and the lowest-severity ones are not loaded yet.',
    ],
    [' zzz ', 40, 40, 'p1', 'No issues match "zzz".'],
    ['', 40, 40, 'p1', 'No issues in this project with these statuses.'],
    ['', 40, 40, null, 'No issues with these statuses.'],
    ['', 0, 0, null, "No open issues, you're clear."],
  ])('empty text for %j with %i of %i, project %s', (search, loaded, total, project, text) => {
    expect(issueEmptyText(search, loaded, total, project)).toBe(text);
  });

  it.each([
    [500, 800, 500, 1000],
    [500, 500, 500, null],
    [1000, 1400, 1000, null],
    [700, 1400, 700, 1000],
  ])('with %i of %i loaded at limit %i the next limit is %s', (loaded, total, limit, next) => {
    expect(nextIssueLimit(loaded, total, limit)).toBe(next);
  });

  it('words the chip, the row meta and the sizes', () => {
    expect(countChip(12, 12)).toBe('12');
    expect(countChip(3, 12)).toBe('3 of 12');
    expect(issueRowMeta(ISSUES[0]!)).toBe('Website · Dana Whitfield');
    expect(issueRowMeta(ISSUES[2]!)).toBe('General · Sam');
    expect(issueRowMeta(ISSUES[3]!)).toBe('Mobile app');
    expect([pendingSize(100), pendingSize(1536), pendingSize(150 * 1024)]).toEqual([
      '1 KB',
      '2 KB',
      '150 KB',
    ]);
    expect([
      descriptionRows(''),
      descriptionRows('a\nb\nc'),
      descriptionRows('\n'.repeat(20)),
    ]).toEqual([2, 3, 8]);
  });
});

describe('issue detail rules', () => {
  it.each<[IssueStatus, IssueStatus[], string[]]>([
    ['OPEN', ['INVESTIGATING', 'DEFERRED'], ['WONT_FIX']],
    ['INVESTIGATING', ['BLOCKED', 'DEFERRED'], ['RESOLVED', 'WONT_FIX']],
    ['RESOLVED', ['CLOSED', 'INVESTIGATING'], []],
    ['CLOSED', [], []],
    ['WONT_FIX', [], []],
  ])('%s moves to %j and asks a note for %j', (status, plain, note) => {
    expect(moveToChoices(status)).toEqual({ plain, note });
  });

  it.each([
    [
      ['shot.png'],
      'The issue was created, but shot.png did not attach. Log issue again to retry them.',
    ],
    [
      ['a.png', 'b.png'],
      'The issue was created, but 2 pasted images did not attach. Log issue again to retry them.',
    ],
  ])('words failed uploads %j', (names, text) => {
    expect(partialLogMessage(names)).toBe(text);
  });
});
