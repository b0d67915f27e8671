// Rules of the task detail: the relative due label, the status text, the source line, the
// subtask heading, who can be assigned, and where the assign menu opens.

import { daysBetween, formatShortDate } from './dateKeys';
import type { Person, Task, TaskStatus } from './records';

export interface DueLabel {
  text: string;
  /** Drawn in red: the task is not done and its due date is before today. */
  overdue: boolean;
}

/**
 * "Today", "Tomorrow", "Yesterday", "in 5 days", "3 days overdue" within 30 days either way,
 * else the short month and day. Null without a usable due date.
 */
export function dueLabel(
  dueDate: string | null | undefined,
  today: string,
  status: TaskStatus,
  locale?: string | string[],
): DueLabel | null {
  if (!dueDate) return null;
  const days = daysBetween(today, dueDate);
  if (Number.isNaN(days)) return null;
  let text: string;
  if (days === 0) text = 'Today';
  else if (days === 1) text = 'Tomorrow';
  else if (days === -1) text = 'Yesterday';
  else if (days >= 2 && days <= 30) text = `in ${days} days`;
  else if (days <= -2 && days >= -30) text = `${-days} days overdue`;
  else text = formatShortDate(dueDate, locale);
  return { text, overdue: status !== 'DONE' && days < 0 };
}

/** IN_PROGRESS reads "In progress". */
export function statusText(status: string): string {
  const words = status.replace(/_/g, ' ').toLowerCase();
  return words.charAt(0).toUpperCase() + words.slice(1);
}

export type SourceLine =
  { kind: 'link'; href: string; host: string } | { kind: 'restricted'; text: string } | null;

export const RESTRICTED_SOURCE_NOTE = 'Captured from a restricted page, so it cannot be opened.';

/** A web page with a host links to itself; anything else (browser-internal pages) cannot open. */
export function sourceLine(sourceUrl: string | null | undefined): SourceLine {
  if (!sourceUrl) return null;
  try {
    const url = new URL(sourceUrl);
    if ((url.protocol === 'http:' || url.protocol === 'https:') && url.hostname !== '') {
      return { kind: 'link', href: sourceUrl, host: url.hostname };
    }
  } catch {
    // Not a URL at all: shown as text.
  }
  return { kind: 'restricted', text: sourceUrl };
}

/** "Subtasks", or "Subtasks (3/5)" with the open ones first. */
export function subtaskHeading(subtasks: readonly Pick<Task, 'status'>[]): string {
  if (subtasks.length === 0) return 'Subtasks';
  const open = subtasks.filter((s) => s.status !== 'DONE').length;
  return `Subtasks (${open}/${subtasks.length})`;
}

/** The subtask query runs when the task has subtasks or one was added in this detail. */
export function shouldLoadSubtasks(task: Pick<Task, 'hasSubtasks'>, addedHere: boolean): boolean {
  return task.hasSubtasks === true || addedHere;
}

/**
 * The project's members, then the known agents that are not already members (same id), each
 * agent marked as an agent persona with no e-mail.
 */
export function assignableMembers(
  members: readonly Person[],
  agents: readonly Pick<Person, 'id' | 'name'>[],
): Person[] {
  const seen = new Set(members.map((m) => m.id));
  const out: Person[] = [...members];
  for (const agent of agents) {
    if (agent.id === '' || seen.has(agent.id)) continue;
    seen.add(agent.id);
    out.push({ id: agent.id, name: agent.name, email: '', isAgentPersona: true });
  }
  return out;
}

/** Only agent tasks offer an AI-drafted reply. */
export function isAgentTask(
  source: 'mine' | 'agent',
  task: Pick<Task, 'assignee'>,
  assignable: readonly Person[],
): boolean {
  if (source === 'agent') return true;
  const id = task.assignee?.id;
  if (!id) return false;
  return assignable.some((p) => p.id === id && p.isAgentPersona);
}

/** The text a title edit leaves: the trimmed text, or the task's title when it was emptied. */
export function titleEdit(text: string, current: string): { text: string; save: string | null } {
  const trimmed = text.trim();
  if (trimmed === '') return { text: current, save: null };
  return { text: trimmed, save: trimmed === current ? null : trimmed };
}

/** A description is saved when it changed and is not empty. */
export function descriptionToSave(text: string, current: string | null): string | null {
  if (text === '' || text === (current ?? '')) return null;
  return text;
}

export const MENU_WIDTH = 224;
export const MENU_EDGE_GAP = 8;
export const MENU_MIN_BELOW = 260;

export interface MenuPlacement {
  /** Opens leftward (aligned to the button's right edge) instead of to the right. */
  alignRight: boolean;
  /** Opens above the button. */
  upward: boolean;
}

/**
 * The menu opens to the right of the button unless it would come within 8 px of the window's
 * right edge, and upward when less than 260 px remain below and more is above.
 */
export function menuPlacement(
  button: { left: number; top: number; bottom: number },
  viewport: { width: number; height: number },
): MenuPlacement {
  const alignRight = button.left + MENU_WIDTH > viewport.width - MENU_EDGE_GAP;
  const below = viewport.height - button.bottom;
  const above = button.top;
  return { alignRight, upward: below < MENU_MIN_BELOW && above > below };
}

export const DELEGATE_PROMPT = (name: string) =>
  `Delegate to ${name}? This is an agent. It will start working on the task.`;

/** A member shows by name, or by e-mail when the name is empty. */
export function memberLabel(person: Pick<Person, 'name' | 'email'>): string {
  return person.name.trim() !== '' ? person.name : person.email;
}
