// The task row's rules: its due text, when the meta line shows, and the confirmation messages.

import { formatShortDate } from './dateKeys';
import type { TaskPriority } from './enums';
import type { TaskFields } from './settings';
import type { Task } from './records';

export const FIELD_LABELS: readonly (readonly [keyof TaskFields, string])[] = [
  ['project', 'Project'],
  ['priority', 'Priority'],
  ['dueDate', 'Due date'],
  ['subtasks', 'Subtask count'],
  ['parent', 'Parent task'],
];

export const PRIORITY_MENU: readonly (readonly [TaskPriority, string])[] = [
  ['CRITICAL', 'Critical'],
  ['HIGH', 'High'],
  ['MEDIUM', 'Medium'],
  ['LOW', 'Low'],
];

export const SNOOZE_CHOICES = [
  ['today', 'Today'],
  ['tomorrow', 'Tomorrow'],
  ['nextWeek', 'Next week'],
] as const;

export interface DueText {
  text: string;
  overdue: boolean;
}

/** "Today", "Due Jan 5" (overdue, shown in red), "Jan 9", or empty without a due date. */
export function dueText(
  dueDate: string | null,
  today: string,
  locale?: string | string[],
): DueText {
  if (!dueDate) return { text: '', overdue: false };
  const key = dueDate.slice(0, 10);
  if (key === today) return { text: 'Today', overdue: false };
  const date = formatShortDate(key, locale);
  if (key < today) return { text: `Due ${date}`, overdue: true };
  return { text: date, overdue: false };
}

type RowTask = Pick<Task, 'hasSubtasks' | 'openSubtaskCount' | 'isRecurring'>;

export function openSubtasks(task: RowTask): number {
  return task.hasSubtasks ? Math.max(0, task.openSubtaskCount ?? 0) : 0;
}

/** Whether the subtask count shows on the meta line. */
export function showsSubtaskCount(fields: TaskFields, task: RowTask): boolean {
  return fields.subtasks && openSubtasks(task) > 0;
}

/** The meta line shows when it has something of its own and at least one trailing field. */
export function showsMetaLine(fields: TaskFields, task: RowTask): boolean {
  const own = fields.project || showsSubtaskCount(fields, task) || Boolean(task.isRecurring);
  const any = fields.project || fields.subtasks || fields.priority || fields.dueDate;
  return own && any;
}

const s = (n: number) => (n === 1 ? '' : 's');

export function completeConfirmMessage(title: string, open: number): string {
  return `"${title}" still has ${open} open subtask${s(open)}. Complete it anyway?`;
}

export function deleteConfirmMessage(title: string, open: number): string {
  const tail =
    open > 0
      ? ` and its ${open} open subtask${s(open)}? You can restore it from the recycle bin in the web app.`
      : '? You can restore it from the recycle bin in the web app.';
  return `Delete "${title}"${tail}`;
}
