// The sidebar's and the tab strip's entries, their counts and marks.

import type { MainWindowState, Tab } from './windowState';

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
