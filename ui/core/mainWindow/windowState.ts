// The main window's state table and its changes, the tab-change rules included.

import type { Task } from '../records';
import type { HotkeyProblem } from '../settingsView';

export type Tab = 'tasks' | 'agents' | 'issues' | 'inbox' | 'ideas';
export const TABS: readonly Tab[] = ['tasks', 'agents', 'issues', 'inbox', 'ideas'];

export type IssuesView =
  | { kind: 'list' }
  | { kind: 'detail'; issueId: string }
  | { kind: 'log'; projectId: string | null };

export interface FeedbackState {
  open: boolean;
  busy: boolean;
  sent: boolean;
  error: string | null;
}

export interface MainWindowState {
  tab: Tab;
  settingsOpen: boolean;
  feedback: FeedbackState;
  hotkeyProblem: HotkeyProblem | null;
  openTaskId: string | null;
  openAgentTaskId: string | null;
  issuesView: IssuesView;
  openIdeaId: string | null;
  promotedNotice: string | null;
  paletteOpen: boolean;
  shortcutsHelpOpen: boolean;
  myDay: boolean;
  projectFilter: string | null;
  lookedUpTask: Task | null;
  appVersion: string;
}

export function initialMainWindowState(): MainWindowState {
  return {
    tab: 'tasks',
    settingsOpen: false,
    feedback: { open: false, busy: false, sent: false, error: null },
    hotkeyProblem: null,
    openTaskId: null,
    openAgentTaskId: null,
    issuesView: { kind: 'list' },
    openIdeaId: null,
    promotedNotice: null,
    paletteOpen: false,
    shortcutsHelpOpen: false,
    myDay: false,
    projectFilter: null,
    lookedUpTask: null,
    appVersion: '',
  };
}

export type MainWindowAction =
  | { type: 'tab'; tab: Tab }
  | { type: 'openTask'; taskId: string | null }
  | { type: 'openAgentTask'; taskId: string | null }
  | { type: 'issuesView'; view: IssuesView }
  | { type: 'openIdea'; ideaId: string | null }
  | { type: 'promotedNotice'; text: string | null }
  | { type: 'settings'; open: boolean }
  | { type: 'feedback'; change: Partial<FeedbackState> }
  | { type: 'openFeedback' }
  | { type: 'palette'; open: boolean }
  | { type: 'shortcutsHelp'; open: boolean }
  | { type: 'myDay'; on: boolean }
  | { type: 'projectFilter'; projectId: string | null }
  | { type: 'lookedUpTask'; task: Task | null }
  | { type: 'hotkeyProblem'; problem: HotkeyProblem | null }
  | { type: 'appVersion'; version: string }
  /** Sidebar "My Day": on (tasks tab); off when already on in the tasks view. */
  | { type: 'sidebarMyDay' }
  /** Sidebar "My tasks": tasks tab, My Day off, no project filter. */
  | { type: 'sidebarMyTasks' }
  /** Sidebar project entry: filter to it, or clear when it is the filter; tasks tab. */
  | { type: 'sidebarProject'; projectId: string };

/** The tab-change rules: what leaving one tab for another resets. */
function withTab(state: MainWindowState, tab: Tab): MainWindowState {
  if (tab === state.tab) return state;
  const next = { ...state, tab };
  if (state.tab === 'issues') next.issuesView = { kind: 'list' };
  if (state.tab === 'tasks') next.openTaskId = null;
  if (state.tab === 'agents') next.openAgentTaskId = null;
  return next;
}

export function mainWindowReducer(
  state: MainWindowState,
  action: MainWindowAction,
): MainWindowState {
  switch (action.type) {
    case 'tab':
      return withTab(state, action.tab);
    case 'openTask':
      return {
        ...state,
        openTaskId: action.taskId,
        lookedUpTask: action.taskId === null ? null : state.lookedUpTask,
      };
    case 'openAgentTask':
      return { ...state, openAgentTaskId: action.taskId };
    case 'issuesView':
      return { ...state, issuesView: action.view };
    case 'openIdea':
      return { ...state, openIdeaId: action.ideaId };
    case 'promotedNotice':
      return { ...state, promotedNotice: action.text };
    case 'settings':
      return { ...state, settingsOpen: action.open };
    case 'feedback':
      return { ...state, feedback: { ...state.feedback, ...action.change } };
    case 'openFeedback':
      return { ...state, feedback: { ...state.feedback, open: true, sent: false, error: null } };
    case 'palette':
      return { ...state, paletteOpen: action.open };
    case 'shortcutsHelp':
      return { ...state, shortcutsHelpOpen: action.open };
    case 'myDay':
      return { ...state, myDay: action.on, projectFilter: action.on ? null : state.projectFilter };
    case 'projectFilter':
      return {
        ...state,
        projectFilter: action.projectId,
        myDay: action.projectId !== null ? false : state.myDay,
      };
    case 'lookedUpTask':
      return { ...state, lookedUpTask: action.task };
    case 'hotkeyProblem':
      return { ...state, hotkeyProblem: action.problem };
    case 'appVersion':
      return { ...state, appVersion: action.version };
    case 'sidebarMyDay': {
      const off = state.myDay && state.tab === 'tasks';
      return {
        ...withTab(state, 'tasks'),
        myDay: !off,
        projectFilter: off ? state.projectFilter : null,
      };
    }
    case 'sidebarMyTasks':
      return { ...withTab(state, 'tasks'), myDay: false, projectFilter: null };
    case 'sidebarProject': {
      const clear = state.projectFilter === action.projectId;
      return {
        ...withTab(state, 'tasks'),
        projectFilter: clear ? null : action.projectId,
        myDay: false,
      };
    }
  }
}

/** The notice the ideas view shows after an idea became a task. */
export function promotedNoticeText(title: string): string {
  return `"${title}" is now a task. It has left your ideas.`;
}
