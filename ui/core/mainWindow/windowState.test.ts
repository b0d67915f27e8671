// @vitest-environment node
import { runActions as run } from '../testing/mainWindowActions';
import {
  initialMainWindowState,
  mainWindowReducer,
  type MainWindowAction,
  type MainWindowState,
} from './windowState';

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
