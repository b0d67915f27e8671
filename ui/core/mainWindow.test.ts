// @vitest-environment node
import { groupTasks } from './dueGrouping';
import {
  detailContent,
  detailPaneWidth,
  draggedWidth,
  findOpenTask,
  initialMainWindowState,
  isTypingTarget,
  listKeyAction,
  mainWindowReducer,
  paletteCommands,
  paletteMayOpen,
  sidebarEntries,
  tabStripEntries,
  windowKeyAction,
  type KeyPress,
  type MainWindowAction,
  type MainWindowState,
} from './mainWindow';
import { normalizeTask } from './records';

const run = (actions: MainWindowAction[], from: MainWindowState = initialMainWindowState()) =>
  actions.reduce(mainWindowReducer, from);

describe('mainWindowReducer', () => {
  it.each<[string, MainWindowAction[], Partial<MainWindowState>]>([
    [
      'leaving tasks closes the open task',
      [
        { type: 'openTask', taskId: 't1' },
        { type: 'tab', tab: 'inbox' },
      ],
      { tab: 'inbox', openTaskId: null },
    ],
    [
      'leaving agents closes the agent task',
      [
        { type: 'tab', tab: 'agents' },
        { type: 'openAgentTask', taskId: 'a1' },
        { type: 'tab', tab: 'tasks' },
      ],
      { openAgentTaskId: null },
    ],
    [
      'leaving issues returns the issues view to the list',
      [
        { type: 'tab', tab: 'issues' },
        { type: 'issuesView', view: { kind: 'detail', issueId: 'i1' } },
        { type: 'tab', tab: 'ideas' },
      ],
      { issuesView: { kind: 'list' } },
    ],
    [
      'choosing a project turns My Day off',
      [
        { type: 'myDay', on: true },
        { type: 'projectFilter', projectId: 'p1' },
      ],
      { myDay: false, projectFilter: 'p1' },
    ],
    [
      'turning My Day on clears the project filter',
      [
        { type: 'projectFilter', projectId: 'p1' },
        { type: 'myDay', on: true },
      ],
      { myDay: true, projectFilter: null },
    ],
    [
      'sidebar My Day twice on the tasks tab turns it off',
      [{ type: 'sidebarMyDay' }, { type: 'sidebarMyDay' }],
      { myDay: false, tab: 'tasks' },
    ],
    [
      'sidebar My Day from another tab turns it on',
      [{ type: 'myDay', on: true }, { type: 'tab', tab: 'inbox' }, { type: 'sidebarMyDay' }],
      { myDay: true, tab: 'tasks' },
    ],
    [
      'sidebar My tasks clears both',
      [
        { type: 'projectFilter', projectId: 'p1' },
        { type: 'tab', tab: 'ideas' },
        { type: 'sidebarMyTasks' },
      ],
      { tab: 'tasks', myDay: false, projectFilter: null },
    ],
    [
      'a sidebar project twice clears the filter',
      [
        { type: 'sidebarProject', projectId: 'p1' },
        { type: 'sidebarProject', projectId: 'p1' },
      ],
      { projectFilter: null },
    ],
    [
      'opening feedback clears its sent flag and error',
      [{ type: 'feedback', change: { sent: true, error: 'x' } }, { type: 'openFeedback' }],
      { feedback: { open: true, busy: false, sent: false, error: null } },
    ],
  ])('%s', (_, actions, want) => expect(run(actions)).toMatchObject(want));

  it('keeps the state object when the tab does not change', () => {
    const s = initialMainWindowState();
    expect(mainWindowReducer(s, { type: 'tab', tab: 'tasks' })).toBe(s);
  });
});

describe('layout', () => {
  it.each([
    [1100, 300, 900, 560],
    [1400, 240, 432, 432],
    [1024, 460, 760, 324],
  ])('window %i, sidebar %i, stored %i gives %i', (w, side, stored, want) => {
    expect(detailPaneWidth(w, side, stored)).toBe(want);
  });

  it.each([
    ['sidebar', 240, 100, 400, 460],
    ['sidebar', 240, 100, 0, 200],
    ['sidebar', 240, 100, 150.6, 291],
    ['detail', 432, 500, 700, 320],
    ['detail', 432, 500, 100, 760],
    ['detail', 432, 500, 450, 482],
  ] as const)('dragging the %s from %i (x %i → %i) gives %i', (target, w, x0, x, want) => {
    expect(draggedWidth(target, w, x0, x)).toBe(want);
  });
});

const press = (over: Partial<KeyPress>): KeyPress => ({
  key: 'a',
  metaKey: false,
  ctrlKey: false,
  altKey: false,
  shiftKey: false,
  repeat: false,
  target: { tagName: 'BODY' },
  ...over,
});

describe('keys', () => {
  it.each([
    [{ tagName: 'INPUT', type: 'text' }, true],
    [{ tagName: 'INPUT', type: 'search' }, true],
    [{ tagName: 'INPUT', type: 'checkbox' }, false],
    [{ tagName: 'TEXTAREA' }, true],
    [{ tagName: 'SELECT' }, true],
    [{ tagName: 'DIV', isContentEditable: true }, true],
    [{ tagName: 'BUTTON' }, false],
  ])('%j takes typing: %s', (target, want) => expect(isTypingTarget(target)).toBe(want));

  it.each([
    [press({ key: '?', shiftKey: true }), 'shortcuts'],
    [press({ key: '?', target: { tagName: 'INPUT' } }), null],
    [press({ key: '?', ctrlKey: true }), null],
    [press({ key: 'k', ctrlKey: true }), 'palette'],
    [press({ key: 'K', metaKey: true, shiftKey: true }), 'palette'],
    [press({ key: 'k', ctrlKey: true, target: { tagName: 'TEXTAREA' } }), 'palette'],
    [press({ key: 'k' }), null],
  ])('window key %#', (p, want) => expect(windowKeyAction(p)).toBe(want));

  it.each<[KeyPress, ReturnType<typeof listKeyAction>]>([
    [press({ key: '/' }), 'focusQuickAdd'],
    [press({ key: '/', target: { tagName: 'INPUT' } }), null],
    [press({ key: 'j' }), 'j'],
    [press({ key: 'J', shiftKey: true }), null],
    [press({ key: 'j', ctrlKey: true }), null],
    [press({ key: 'x', repeat: true }), null],
    [press({ key: 'k', repeat: true }), 'k'],
    [press({ key: 's', target: { tagName: 'DIV', isContentEditable: true } }), null],
    // Behind a modal dialog (the shortcuts help, a project card, a confirmation) the list is deaf.
    ...['/', 'j', 'k', 'x', 's'].map((key): [KeyPress, null] => [
      press({ key, modalOpen: true }),
      null,
    ]),
    [press({ key: 'x', modalOpen: false }), 'x'],
  ])('list key %#', (p, want) => expect(listKeyAction(p)).toBe(want));

  it.each<[string, MainWindowAction[], boolean]>([
    ['fresh window', [], true],
    ['settings open', [{ type: 'settings', open: true }], false],
    ['a task open', [{ type: 'openTask', taskId: 't' }], false],
    [
      'issue detail',
      [
        { type: 'tab', tab: 'issues' },
        { type: 'issuesView', view: { kind: 'detail', issueId: 'i' } },
      ],
      false,
    ],
    ['issues list', [{ type: 'tab', tab: 'issues' }], true],
  ])('the palette may open with %s: %s', (_, actions, want) => {
    expect(paletteMayOpen(run(actions))).toBe(want);
  });
});

describe('navigation entries', () => {
  const zero = { openTotal: 0, activeDelegated: 0, anyBlocked: false, openIssues: 0, unread: 0 };
  it('shows no count at zero', () => {
    expect(sidebarEntries(zero).map((e) => e.count)).toEqual([null, null, null, null, null, null]);
  });
  it('marks agents and never counts ideas', () => {
    const c = { openTotal: 7, activeDelegated: 2, anyBlocked: true, openIssues: 3, unread: 4 };
    expect(sidebarEntries(c).map((e) => [e.label, e.count, e.mark])).toEqual([
      ['My Day', null, null],
      ['My tasks', 7, null],
      ['Agents', 2, 'Needs your attention'],
      ['Issues', 3, null],
      ['Ideas', null, null],
      ['Inbox', 4, null],
    ]);
    expect(tabStripEntries(c).map((e) => [e.action, e.count, e.mark])).toEqual([
      ['tasks', 7, null],
      ['agents', 2, 'An agent needs you'],
      ['issues', 3, null],
      ['inbox', 4, null],
      ['ideas', null, null],
    ]);
  });
});

describe('details pane', () => {
  const t = (id: string, status = 'TODO') => normalizeTask({ id, status });
  const grouped = groupTasks([t('a'), t('b', 'DONE')], '2026-03-25');

  it.each([
    ['a bucket', 'b', [], null, 'b'],
    ['the project view', 'p', [t('p')], null, 'p'],
    ['the looked-up task', 'l', [], t('l'), 'l'],
    ['nowhere', 'z', [], t('l'), null],
  ])('finds the open task in %s', (_, id, project, lookedUp, want) => {
    expect(findOpenTask(id, grouped, project, lookedUp)?.id ?? null).toBe(want);
  });

  it('shows the first content that applies', () => {
    const issues = run([
      { type: 'tab', tab: 'issues' },
      { type: 'issuesView', view: { kind: 'log', projectId: null } },
    ]);
    expect(detailContent(issues, null, [], 'def')).toEqual({ kind: 'issueLog', projectId: 'def' });
    const agent = run([{ type: 'openAgentTask', taskId: 'g' }]);
    expect(detailContent(agent, null, [t('g')], null)).toMatchObject({ kind: 'agentTask' });
    expect(detailContent(agent, t('a'), [t('g')], null)).toMatchObject({ kind: 'task' });
    expect(detailContent(agent, null, [], null)).toBeNull();
    const idea = run([
      { type: 'tab', tab: 'ideas' },
      { type: 'openIdea', ideaId: 'i' },
    ]);
    expect(detailContent(idea, null, [], null)).toEqual({ kind: 'idea', ideaId: 'i' });
  });
});

describe('paletteCommands', () => {
  it('lists the fixed commands, the projects, then tasks in bucket order', () => {
    const t = (id: string, raw: object) =>
      normalizeTask({ id, title: id.toUpperCase(), project: { id: 'p', name: 'Web' }, ...raw });
    const grouped = groupTasks(
      [
        t('done', { status: 'DONE' }),
        t('undated', { status: 'TODO' }),
        t('late', { status: 'TODO', dueDate: '2026-03-01' }),
      ],
      '2026-03-25',
    );
    const ids = paletteCommands(grouped, [{ id: 'p', name: 'Web' }]).map((c) => c.id);
    expect(ids).toEqual([
      'nav-tasks',
      'nav-agents',
      'nav-issues',
      'nav-inbox',
      'act-quickadd',
      'act-settings',
      'act-shortcuts',
      'act-refresh',
      'proj-p',
      'task-late',
      'task-undated',
      'task-done',
    ]);
  });
});
