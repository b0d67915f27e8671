// @vitest-environment node
import { IdeaStatuses, IssueStatuses, ProjectStatuses } from './enums';
import {
  applyIssueProjectFilter,
  applyOwnerScope,
  applyStatusFilter,
  countMyIssues,
  countOpenIssues,
  ensureStatusVisible,
  GENERAL_PROJECT_ID,
  ideaProjectLabel,
  isOpenIssue,
  issueProjectLabel,
  issueProjectOptions,
  pickableProjects,
  statusFilterLabel,
  statusMenuPlacement,
  tallyStatuses,
  toggleStatus,
  validIssueProjectFilter,
} from './filters';
import { normalizeIssue, normalizeProject } from './records';

const issue = (raw: Record<string, unknown>) => normalizeIssue({ id: 'i', ...raw });

describe('labels and classifiers', () => {
  it.each([
    [{ projectId: null, projectName: 'x' }, 'General'],
    [{ projectId: 'p', projectName: 'Web' }, 'Web'],
    [{ projectId: 'p', projectName: null }, ''],
  ])('issue project label %j', (i, want) => expect(issueProjectLabel(i)).toBe(want));

  it.each([
    [{ projectName: null }, 'General'],
    [{ projectName: '' }, 'General'],
    [{ projectName: 'Web' }, 'Web'],
  ])('idea project label %j', (i, want) => expect(ideaProjectLabel(i)).toBe(want));

  it.each([
    ['OPEN', true],
    ['DEFERRED', true],
    ['RESOLVED', false],
    ['WONT_FIX', false],
    ['SOMETHING_NEW', true],
  ])('issue in %s is open: %s', (status, want) => {
    expect(isOpenIssue({ status })).toBe(want);
  });

  it('counts open and unknown statuses', () => {
    const statuses = ['OPEN', 'CLOSED', 'MYSTERY', 'RESOLVED', 'BLOCKED'];
    expect(countOpenIssues(statuses.map((status) => ({ status })))).toBe(3);
  });

  it('keeps the chosen project even when closed', () => {
    const projects = [
      { id: 'a', status: 'ACTIVE' },
      { id: 'b', status: 'completed' },
      { id: 'c', status: 'CANCELLED' },
      { id: 'd', status: '' },
    ];
    expect(pickableProjects(projects).map((p) => p.id)).toEqual(['a', 'd']);
    expect(pickableProjects(projects, 'c').map((p) => p.id)).toEqual(['a', 'c', 'd']);
  });
});

describe('status filters', () => {
  const items = ['OPEN', 'CLOSED', 'ODD', 'BLOCKED'].map((status) => ({ status }));
  const statusOf = (i: { status: string }) => i.status;

  it.each([
    [[], ['OPEN', 'CLOSED', 'ODD', 'BLOCKED']],
    [['OPEN'], ['OPEN', 'ODD']],
    [
      ['CLOSED', 'BLOCKED'],
      ['CLOSED', 'ODD', 'BLOCKED'],
    ],
  ])('apply %j', (selected, want) => {
    expect(applyStatusFilter(items, selected, IssueStatuses, statusOf).map(statusOf)).toEqual(want);
  });

  it('tallies per status', () => {
    expect(tallyStatuses([...items, { status: 'OPEN' }], statusOf)).toEqual({
      OPEN: 2,
      CLOSED: 1,
      ODD: 1,
      BLOCKED: 1,
    });
  });

  it.each([
    [['DEFERRED', 'OPEN'], 'INVESTIGATING', ['OPEN', 'INVESTIGATING', 'DEFERRED']],
    [['OPEN', 'BLOCKED'], 'OPEN', ['BLOCKED']],
    [['JUNK', 'OPEN'], 'CLOSED', ['OPEN', 'CLOSED']],
  ])('toggle %j with %s', (selected, status, want) => {
    expect(toggleStatus(selected, status, IssueStatuses)).toEqual(want);
  });

  it.each([
    [[], 'CLOSED', []],
    [['OPEN', 'CLOSED'], 'CLOSED', ['OPEN', 'CLOSED']],
    [['DEFERRED'], 'OPEN', ['OPEN', 'DEFERRED']],
  ] as const)('ensure visible %j with %s', (selected, status, want) => {
    expect(ensureStatusVisible([...selected], status, IssueStatuses)).toEqual(want);
  });

  it.each([
    [[], ProjectStatuses, 'All'],
    [[...IdeaStatuses.values], IdeaStatuses, 'All'],
    [['ON_HOLD'], ProjectStatuses, 'On hold'],
    [['WEIRD'], ProjectStatuses, 'WEIRD'],
    [['NEW', 'PARKED'], IdeaStatuses, '2 statuses'],
  ])('label of %j', (selected, statuses, want) => {
    expect(statusFilterLabel(selected, statuses)).toBe(want);
  });
});

describe('status menu placement', () => {
  // A 800 × 600 window; the button is 24 px tall.
  const at = (top: number, right: number) => ({ top, bottom: top + 24, right });
  it.each([
    ['below, right edges aligned', at(100, 500), 800, 600, { left: 292, top: 128, width: 208 }],
    ['kept 8 px inside the left edge', at(100, 120), 800, 600, { left: 8, top: 128, width: 208 }],
    [
      'kept 8 px inside the right edge',
      at(100, 900),
      800,
      600,
      { left: 584, top: 128, width: 208 },
    ],
    ['upward near the bottom', at(500, 500), 800, 600, { left: 292, top: 180, width: 208 }],
    ['upward, never above 8 px', at(250, 500), 800, 400, { left: 292, top: 8, width: 208 }],
    ['below when above is no larger', at(150, 500), 800, 330, { left: 292, top: 178, width: 208 }],
    ['narrowed in a tiny window', at(10, 100), 200, 600, { left: 8, top: 38, width: 184 }],
  ])('%s', (_case, button, width, height, want) => {
    expect(statusMenuPlacement(button, width, height)).toEqual(want);
  });
});

describe('issue project filter', () => {
  const projects = [normalizeProject({ id: 'p1', name: 'beta' })];
  const issues = [
    issue({ projectId: 'p2', project: { name: 'Zulu' } }),
    issue({ projectId: 'p1', project: { name: 'stale name' } }),
    issue({ projectId: 'p3' }),
    issue({ projectId: null }),
  ];

  it('builds options sorted by name with General first', () => {
    const options = issueProjectOptions(issues, projects, 'en');
    expect(options.map((o) => [o.id, o.name])).toEqual([
      [GENERAL_PROJECT_ID, 'General'],
      ['p1', 'beta'],
      ['p3', 'Unknown project'],
      ['p2', 'Zulu'],
    ]);
    expect(options[1]!.project).toBe(projects[0]);
  });

  it('has no General entry when every issue has a project', () => {
    expect(issueProjectOptions(issues.slice(0, 2), projects, 'en').map((o) => o.id)).toEqual([
      'p1',
      'p2',
    ]);
  });

  it.each([
    [null, 4],
    [GENERAL_PROJECT_ID, 1],
    ['p2', 1],
  ])('applies %j', (selected, count) => {
    expect(applyIssueProjectFilter(issues, selected)).toHaveLength(count);
  });

  it.each([
    ['p9', null],
    ['p1', 'p1'],
    [GENERAL_PROJECT_ID, GENERAL_PROJECT_ID],
    ['', null],
  ])('selection %j reads as %j', (selected, want) => {
    expect(validIssueProjectFilter(selected, issueProjectOptions(issues, projects))).toBe(want);
  });
});

describe('owner scope', () => {
  const issues = [
    issue({ owner: { id: 'me' } }),
    issue({ reporter: { id: 'me' } }),
    issue({ owner: { id: 'you' }, reporter: { id: 'you' } }),
  ];

  it.each([
    ['mine', 'me', 2],
    ['all', 'me', 3],
    ['mine', null, 3],
    ['team', 'me', 2],
  ])('scope %s for %j keeps %d', (scope, userId, count) => {
    expect(applyOwnerScope(issues, scope, userId)).toHaveLength(count);
  });

  it('counts mine, 0 without a user', () => {
    expect(countMyIssues(issues, 'me')).toBe(2);
    expect(countMyIssues(issues, '')).toBe(0);
  });
});
