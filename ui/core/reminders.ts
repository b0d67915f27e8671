// The daily reminder of what is due and the weekly recap of what was closed since Monday.

import { isDone } from './agentWork';
import { dateFromKey, mondayOf } from './dateKeys';
import type { DesktopMessage } from './desktopNotifications';
import type { Task } from './records';

export interface ReminderSettings {
  remindersEnabled: boolean;
  reminderHour: number;
  lastRemindedDate: string | null;
}

export const REMINDER_TITLE = 'Brevora Tasks';

/** Due once a day, at or after the chosen hour, when something is due today or overdue. */
export function isReminderDue(
  settings: ReminderSettings,
  today: string,
  hour: number,
  dueToday: number,
  overdue: number,
): boolean {
  return (
    settings.remindersEnabled &&
    hour >= settings.reminderHour &&
    settings.lastRemindedDate !== today &&
    dueToday + overdue > 0
  );
}

/** "2 due today · 1 overdue", leaving out a part that is 0. */
export function reminderMessage(dueToday: number, overdue: number): DesktopMessage {
  const parts: string[] = [];
  if (dueToday > 0) parts.push(`${dueToday} due today`);
  if (overdue > 0) parts.push(`${overdue} overdue`);
  return { title: REMINDER_TITLE, body: parts.join(' · '), target: { open: 'my-tasks' } };
}

/** The week key: the date key of the Monday of the day's week. */
export function weekKeyOf(today: string): string {
  return mondayOf(today);
}

/** Local midnight of the week's Monday, in milliseconds. */
export function weekStartOf(today: string): number {
  return dateFromKey(mondayOf(today))?.getTime() ?? NaN;
}

/** Friday, Saturday and Sunday, unless this week's recap was dismissed. */
export function isRecapDue(today: string, lastWeekKey: string | null): boolean {
  const day = dateFromKey(today)?.getDay();
  const endOfWeek = day === 5 || day === 6 || day === 0;
  return endOfWeek && weekKeyOf(today) !== lastWeekKey;
}

export interface RecapFigures {
  myDone: number;
  agentDone: number;
  total: number;
  headline: string;
}

const plural = (n: number) => (n === 1 ? 'task' : 'tasks');

export function recapHeadline(myDone: number, agentDone: number): string {
  const phrase = `you closed ${myDone} ${plural(myDone)}`;
  return agentDone > 0
    ? `This week, ${phrase} and your agents closed ${agentDone}.`
    : `This week, ${phrase}.`;
}

function closedBetween(tasks: readonly Task[], from: number, to: number): number {
  return tasks.filter((t) => {
    if (!isDone(t) || !t.completedAt) return false;
    const at = Date.parse(t.completedAt);
    return !Number.isNaN(at) && at >= from && at <= to;
  }).length;
}

/** Counts the tasks closed from the week start to now, both included. */
export function recapFigures(
  myTasks: readonly Task[],
  agentTasks: readonly Task[],
  weekStart: number,
  now: number,
): RecapFigures {
  const myDone = closedBetween(myTasks, weekStart, now);
  const agentDone = closedBetween(agentTasks, weekStart, now);
  return {
    myDone,
    agentDone,
    total: myDone + agentDone,
    headline: recapHeadline(myDone, agentDone),
  };
}
