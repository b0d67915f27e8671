// The "while you were away" brief: what agents finished since the user last looked, when it is
// due, and its texts.

import { isBlocked, isDone, isRunning } from './agentWork';
import type { Task } from './records';

export const BRIEF_FIRST_RUN_LOOKBACK_MS = 86_400_000;
export const BRIEF_REPEAT_MS = 1_800_000;

export interface AgentBrief {
  finished: Task[];
  needsYou: Task[];
  running: Task[];
  hasActivity: boolean;
  headline: string;
}

/** The last dismissal, or a day before the window mounted when there was none. */
export function briefStartTime(lastSeenAt: number | null, mountedAt: number): number {
  return lastSeenAt ?? mountedAt - BRIEF_FIRST_RUN_LOOKBACK_MS;
}

export function briefHeadline(finished: number): string {
  const text = `while you were away, your agents finished ${finished} ${finished === 1 ? 'task' : 'tasks'}.`;
  return text.charAt(0).toUpperCase() + text.slice(1);
}

export function buildBrief(tasks: readonly Task[], startTime: number): AgentBrief {
  const finished = tasks.filter((t) => {
    if (!isDone(t) || !t.completedAt) return false;
    const at = Date.parse(t.completedAt);
    return !Number.isNaN(at) && at > startTime;
  });
  return {
    finished,
    needsYou: tasks.filter(isBlocked),
    running: tasks.filter(isRunning),
    hasActivity: finished.length > 0,
    headline: briefHeadline(finished.length),
  };
}

/** Due when online, with activity, on first run or 30 minutes after the last dismissal. */
export function isBriefDue(
  brief: Pick<AgentBrief, 'hasActivity'>,
  lastSeenAt: number | null,
  now: number,
  offline: boolean,
): boolean {
  if (offline || !brief.hasActivity) return false;
  return lastSeenAt === null || now - lastSeenAt >= BRIEF_REPEAT_MS;
}

/** "3 still running · A, B…"; null when nothing runs. */
export function runningLine(running: readonly Pick<Task, 'title'>[]): string | null {
  if (running.length === 0) return null;
  const titles = running
    .slice(0, 2)
    .map((t) => t.title)
    .join(', ');
  return `${running.length} still running · ${titles}${running.length > 2 ? '…' : ''}`;
}
