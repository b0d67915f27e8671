// The tray's title and tooltip, computed from the task counts and the delegated tasks' agent
// state, and the rule for when the main window sends them to the shell.

import { WORKING_TASK_STATUSES, type TaskStatus } from './enums';

export type AgentState = 'idle' | 'working' | 'needs-you';

export interface TrayInputs {
  openCount: number;
  overdueCount: number;
  agentState: AgentState;
  /** False only when the task list failed to load and no cached copy shows. */
  tasksAvailable: boolean;
}

export interface TrayStatus {
  title: string;
  tooltip: string;
}

const working = new Set<string>(WORKING_TASK_STATUSES);

/** The agent state over the delegated tasks last fetched successfully. */
export function agentStateOf(tasks: readonly { status: TaskStatus | string }[]): AgentState {
  if (tasks.some((t) => t.status === 'BLOCKED')) return 'needs-you';
  if (tasks.some((t) => working.has(t.status))) return 'working';
  return 'idle';
}

const SUFFIX: Record<AgentState, string> = {
  'needs-you': ' · an agent needs you',
  working: ' · agents working',
  idle: '',
};

export function trayStatus(inputs: TrayInputs): TrayStatus {
  const { openCount: open, overdueCount: overdue, agentState, tasksAvailable } = inputs;
  let title = '';
  if (agentState === 'needs-you') title = '!';
  else if (tasksAvailable) title = overdue > 0 ? String(overdue) : open > 0 ? String(open) : '';

  let summary: string;
  if (!tasksAvailable) summary = 'tasks unavailable';
  else if (open === 0) summary = 'all caught up';
  else if (overdue > 0) summary = `${open} open (${overdue} overdue)`;
  else summary = `${open} open`;

  return { title, tooltip: `Brevora Tasks · ${summary}${SUFFIX[agentState]}` };
}

/** What the tray shows once the main window is gone (signed out). */
export const ZERO_TRAY_STATUS: TrayStatus = trayStatus({
  openCount: 0,
  overdueCount: 0,
  agentState: 'idle',
  tasksAvailable: true,
});

/** Everything whose change sends the status again. */
export interface TraySignals {
  openCount: number;
  overdueCount: number;
  agentState: AgentState;
  loading: boolean;
  offline: boolean;
  failed: boolean;
}

export const trayInputsOf = (s: TraySignals): TrayInputs => ({
  openCount: s.openCount,
  overdueCount: s.overdueCount,
  agentState: s.agentState,
  tasksAvailable: !(s.failed && !s.offline),
});

/**
 * Whether to send after `next`: never while the list is loading its first result, else when any
 * signal differs from those of the last send (or nothing was sent yet).
 */
export function shouldSendTray(
  last: TraySignals | null,
  next: TraySignals,
  firstLoadPending: boolean,
): boolean {
  if (firstLoadPending) return false;
  if (last === null) return true;
  return (
    last.openCount !== next.openCount ||
    last.overdueCount !== next.overdueCount ||
    last.agentState !== next.agentState ||
    last.loading !== next.loading ||
    last.offline !== next.offline ||
    last.failed !== next.failed
  );
}
