// The main window's state and rules: the state table and its changes (tab-change rules
// included), the layout breakpoints, the details pane's width, the drag clamps, the key
// handler's decisions, the navigation entries and what the details pane shows.

import { BUCKETS, type GroupedTasks } from './dueGrouping';
import type { Task } from './records';
import { DETAIL_WIDTH, SIDEBAR_WIDTH } from './settings';
import type { HotkeyProblem } from './settingsView';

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

// Layout.

export const WIDE_MIN_PX = 768;
export const PANE_BESIDE_MIN_PX = 1024;
/** Room the main column keeps beside the details pane. */
export const MAIN_COLUMN_MIN_PX = 240;
export const HANDLE_PX = 6;

export interface Layout {
  /** Sidebar and view headers (768 px and wider); else the compact header and tab strip. */
  wide: boolean;
  /** The details pane sits beside the list (1024 px and wider); else it covers the window. */
  paneBeside: boolean;
}

export function layoutFor(windowWidth: number): Layout {
  return { wide: windowWidth >= WIDE_MIN_PX, paneBeside: windowWidth >= PANE_BESIDE_MIN_PX };
}

/** The pane's width beside the list: the stored width, never over window − sidebar − 240. */
export function detailPaneWidth(windowWidth: number, sidebarWidth: number, stored: number) {
  return Math.max(0, Math.min(stored, windowWidth - sidebarWidth - MAIN_COLUMN_MIN_PX));
}

export type DragTarget = 'sidebar' | 'detail';

/** A width during a drag: the sidebar grows to the right, the pane to the left; clamped. */
export function draggedWidth(
  target: DragTarget,
  startWidth: number,
  startX: number,
  x: number,
): number {
  const range = target === 'sidebar' ? SIDEBAR_WIDTH : DETAIL_WIDTH;
  const raw = target === 'sidebar' ? startWidth + (x - startX) : startWidth - (x - startX);
  return Math.min(range.max, Math.max(range.min, Math.round(raw)));
}

// Keys.

export interface KeyTarget {
  tagName?: string;
  type?: string;
  isContentEditable?: boolean;
}

const NON_TEXT_INPUTS = new Set([
  'button',
  'checkbox',
  'radio',
  'submit',
  'reset',
  'image',
  'file',
  'range',
  'color',
]);

/** Text inputs, text areas, selection lists and editable elements take typed characters. */
export function isTypingTarget(target: KeyTarget | null | undefined): boolean {
  if (!target) return false;
  if (target.isContentEditable) return true;
  const tag = (target.tagName ?? '').toUpperCase();
  if (tag === 'TEXTAREA' || tag === 'SELECT') return true;
  if (tag === 'INPUT') return !NON_TEXT_INPUTS.has((target.type ?? 'text').toLowerCase());
  return false;
}

export interface KeyPress {
  key: string;
  metaKey: boolean;
  ctrlKey: boolean;
  altKey: boolean;
  shiftKey?: boolean;
  repeat?: boolean;
  target: KeyTarget | null;
  /** A modal dialog is open over the page; what is behind it takes no keys. */
  modalOpen?: boolean;
}

/** True while a modal dialog is shown anywhere in `root`. */
export const modalDialogOpen = (root: Pick<ParentNode, 'querySelector'>) =>
  root.querySelector('[aria-modal="true"]') !== null;

/** The whole-window keys: "?" opens the shortcuts help, Cmd/Ctrl+K toggles the palette. */
export function windowKeyAction(press: KeyPress): 'shortcuts' | 'palette' | null {
  if ((press.metaKey || press.ctrlKey) && !press.altKey && press.key.toLowerCase() === 'k') {
    return 'palette';
  }
  if (
    press.key === '?' &&
    !press.metaKey &&
    !press.ctrlKey &&
    !press.altKey &&
    !isTypingTarget(press.target)
  ) {
    return 'shortcuts';
  }
  return null;
}

/** Only with the settings closed, no task of the lists open, and the issues list (if there). */
export function paletteMayOpen(state: MainWindowState): boolean {
  return (
    !state.settingsOpen &&
    state.openTaskId === null &&
    (state.tab !== 'issues' || state.issuesView.kind === 'list')
  );
}

/** The task list's keys: / focuses quick add; j, k, x, s act on the selection. */
export function listKeyAction(press: KeyPress): 'focusQuickAdd' | 'j' | 'k' | 'x' | 's' | null {
  if (press.modalOpen || isTypingTarget(press.target)) return null;
  if (press.key === '/' && !press.metaKey && !press.ctrlKey && !press.altKey) {
    return 'focusQuickAdd';
  }
  if (press.metaKey || press.ctrlKey || press.altKey || press.shiftKey) return null;
  if (press.key === 'j' || press.key === 'k') return press.key;
  if ((press.key === 'x' || press.key === 's') && !press.repeat) return press.key;
  return null;
}

// Navigation.

export interface NavCounts {
  openTotal: number;
  activeDelegated: number;
  anyBlocked: boolean;
  openIssues: number;
  unread: number;
}

export type SidebarAction = 'myDay' | 'myTasks' | Tab;

export interface NavEntry<A> {
  label: string;
  action: A;
  /** Shown only when above zero. */
  count: number | null;
  mark: string | null;
}

const countOf = (n: number) => (n > 0 ? n : null);

export function sidebarEntries(c: NavCounts): NavEntry<SidebarAction>[] {
  return [
    { label: 'My Day', action: 'myDay', count: null, mark: null },
    { label: 'My tasks', action: 'myTasks', count: countOf(c.openTotal), mark: null },
    {
      label: 'Agents',
      action: 'agents',
      count: countOf(c.activeDelegated),
      mark: c.anyBlocked ? 'Needs your attention' : null,
    },
    { label: 'Issues', action: 'issues', count: countOf(c.openIssues), mark: null },
    { label: 'Ideas', action: 'ideas', count: null, mark: null },
    { label: 'Inbox', action: 'inbox', count: countOf(c.unread), mark: null },
  ];
}

export function tabStripEntries(c: NavCounts): NavEntry<Tab>[] {
  return [
    { label: 'My tasks', action: 'tasks', count: countOf(c.openTotal), mark: null },
    {
      label: 'Agents',
      action: 'agents',
      count: countOf(c.activeDelegated),
      mark: c.anyBlocked ? 'An agent needs you' : null,
    },
    { label: 'Issues', action: 'issues', count: countOf(c.openIssues), mark: null },
    { label: 'Inbox', action: 'inbox', count: countOf(c.unread), mark: null },
    { label: 'Ideas', action: 'ideas', count: null, mark: null },
  ];
}

/** Whether a sidebar entry shows as pressed. */
export function sidebarEntryPressed(action: SidebarAction, state: MainWindowState): boolean {
  if (action === 'myDay') return state.tab === 'tasks' && state.myDay;
  if (action === 'myTasks') return state.tab === 'tasks' && !state.myDay && !state.projectFilter;
  return state.tab === action;
}

// Details pane.

export type DetailContent =
  | { kind: 'task'; task: Task }
  | { kind: 'agentTask'; task: Task }
  | { kind: 'issue'; issueId: string }
  | { kind: 'issueLog'; projectId: string | null }
  | { kind: 'idea'; ideaId: string };

/** The open task looked up in every bucket, the project view, then the looked-up task. */
export function findOpenTask(
  id: string | null,
  grouped: GroupedTasks<Task>,
  projectTasks: readonly Task[],
  lookedUp: Task | null,
): Task | null {
  if (id === null) return null;
  for (const bucket of BUCKETS) {
    const found = grouped[bucket].find((t) => t.id === id);
    if (found) return found;
  }
  return projectTasks.find((t) => t.id === id) ?? (lookedUp?.id === id ? lookedUp : null);
}

/** The first of the pane's contents that applies, or null when nothing is open. */
export function detailContent(
  state: MainWindowState,
  openTask: Task | null,
  delegated: readonly Task[],
  defaultProjectId: string | null,
): DetailContent | null {
  if (openTask) return { kind: 'task', task: openTask };
  if (state.openAgentTaskId !== null) {
    const task = delegated.find((t) => t.id === state.openAgentTaskId);
    if (task) return { kind: 'agentTask', task };
  }
  if (state.tab === 'issues' && state.issuesView.kind === 'detail') {
    return { kind: 'issue', issueId: state.issuesView.issueId };
  }
  if (state.tab === 'issues' && state.issuesView.kind === 'log') {
    return { kind: 'issueLog', projectId: state.issuesView.projectId ?? defaultProjectId };
  }
  if (state.tab === 'ideas' && state.openIdeaId !== null) {
    return { kind: 'idea', ideaId: state.openIdeaId };
  }
  return null;
}

/** The notice the ideas view shows after an idea became a task. */
export function promotedNoticeText(title: string): string {
  return `"${title}" is now a task. It has left your ideas.`;
}

// Palette commands.

export interface PaletteCommand {
  id: string;
  label: string;
  hint: string | null;
}

const FIXED_COMMANDS: readonly PaletteCommand[] = [
  { id: 'nav-tasks', label: 'Go to My tasks', hint: null },
  { id: 'nav-agents', label: 'Go to Agents', hint: null },
  { id: 'nav-issues', label: 'Go to Issues', hint: null },
  { id: 'nav-inbox', label: 'Go to Inbox', hint: null },
  { id: 'act-quickadd', label: 'Quick add a task', hint: null },
  { id: 'act-settings', label: 'Open Settings', hint: null },
  { id: 'act-shortcuts', label: 'Keyboard shortcuts', hint: '?' },
  { id: 'act-refresh', label: 'Refresh tasks', hint: null },
];

/** The fixed commands, one per listed project, then one per task in bucket order. */
export function paletteCommands(
  grouped: GroupedTasks<Task>,
  listedProjects: readonly { id: string; name: string }[],
): PaletteCommand[] {
  return [
    ...FIXED_COMMANDS,
    ...listedProjects.map((p) => ({ id: `proj-${p.id}`, label: p.name, hint: 'Project' })),
    ...BUCKETS.flatMap((b) =>
      grouped[b].map((t) => ({ id: `task-${t.id}`, label: t.title, hint: t.project.name || null })),
    ),
  ];
}
