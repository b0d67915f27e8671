// Quick add: the field's own parser (priority, due date, project, title), paste splitting, the
// merge of the service's AI parse, and the target-project rules. Pure: today's key is an input.

import { addDays } from './dateKeys';
import { TaskPriorities, type TaskPriority } from './enums';
import { pickableProjects } from './filters';
import type { Project } from './records';
import type { ParsedTask } from './serviceClient';
import { failureMessage, isServiceError, normalizeFailure } from './serviceError';

export interface QuickAddParse {
  title: string;
  description?: string;
  dueDate?: string;
  priority?: TaskPriority;
  suggestedProjectId?: string;
}

// Letters, digits and underscore are word characters, in any script.
const WB = '(?<![\\p{L}\\p{N}_])';
const WE = '(?![\\p{L}\\p{N}_])';
const word = (body: string) => new RegExp(`${WB}(?:${body})${WE}`, 'iu');

const PRIORITY_RULES: readonly (readonly [RegExp, TaskPriority])[] = [
  [word('urgent|asap|critical'), 'CRITICAL'],
  [/!!!/, 'CRITICAL'],
  [word('high[\\s-]*(?:priority|prio)'), 'HIGH'],
  [word('important'), 'HIGH'],
  [word('p1'), 'HIGH'],
  [/!!/, 'HIGH'],
  [word('low[\\s-]*(?:priority|prio)'), 'LOW'],
  [word('whenever|someday'), 'LOW'],
];

const WEEKDAYS = ['sunday', 'monday', 'tuesday', 'wednesday', 'thursday', 'friday', 'saturday'];

/** 0 = Sunday, read from the key itself so no time zone can shift it. */
function weekdayOf(key: string): number {
  return new Date(`${key}T00:00:00Z`).getUTCDay();
}

type DueRule = readonly [RegExp, (match: RegExpExecArray, today: string) => string];

const DUE_RULES: readonly DueRule[] = [
  [word('today|tonight'), (_, today) => today],
  [word('tomorrow'), (_, today) => addDays(today, 1)],
  [word('next\\s+week'), (_, today) => addDays(today, 7)],
  [word('in\\s+(\\d{1,3})\\s+days?'), (m, today) => addDays(today, Number(m[1]))],
  [
    word(`(?:next\\s+)?(${WEEKDAYS.join('|')})`),
    (m, today) => {
      const target = WEEKDAYS.indexOf((m[1] ?? '').toLowerCase());
      // Counting from tomorrow: today's own weekday is a week ahead.
      return addDays(today, (target - weekdayOf(today) + 7) % 7 || 7);
    },
  ],
];

const cut = (line: string, m: RegExpExecArray) =>
  `${line.slice(0, m.index)} ${line.slice(m.index + m[0].length)}`;

const EDGE = /^[\s,;:.!-]+|[\s,;:.!-]+$/g;

function cleanTitle(line: string): string {
  const collapsed = line.replace(/\s+/g, ' ').replace(EDGE, '');
  return collapsed.charAt(0).toUpperCase() + collapsed.slice(1);
}

/** The field's own parse of one line of text, given the projects and today's local key. */
export function parseQuickAdd(
  text: string,
  projects: readonly Pick<Project, 'id' | 'name'>[],
  today: string,
): QuickAddParse {
  const whole = text.trim();
  let line = whole;
  const result: QuickAddParse = { title: '' };

  for (const [pattern, priority] of PRIORITY_RULES) {
    const m = pattern.exec(line);
    if (m) {
      result.priority = priority;
      line = cut(line, m);
      break;
    }
  }

  for (const [pattern, due] of DUE_RULES) {
    const m = pattern.exec(line);
    if (m) {
      result.dueDate = due(m, today);
      line = cut(line, m);
      break;
    }
  }

  const lower = line.toLowerCase();
  const named = projects.find((p) => {
    const name = p.name.trim().toLowerCase();
    return name.length >= 3 && lower.includes(name);
  });
  if (named) result.suggestedProjectId = named.id;

  result.title = cleanTitle(line) || whole;
  return result;
}

// ---- paste splitting ------------------------------------------------------------------------

export const PASTE_LIMIT = 50;

const LIST_MARKER = /^\s*(?:[-*•]|\d+[.)])\s+/;

/** The task lines of a pasted text: list markers gone, blanks dropped, at most 50. */
export function splitPastedLines(pasted: string): string[] {
  return pasted
    .split(/\r?\n/)
    .map((line) => line.replace(LIST_MARKER, '').trim())
    .filter((line) => line !== '')
    .slice(0, PASTE_LIMIT);
}

/** The lines to offer for a paste, or null when it should go into the field as usual. */
export function pasteOffer(pasted: string): string[] | null {
  const lines = splitPastedLines(pasted);
  return lines.length > 1 ? lines : null;
}

export const pasteOfferText = (n: number) => `Add ${n} tasks from your paste?`;

// ---- the AI parse ---------------------------------------------------------------------------

export interface AiParseOutcome {
  parse: QuickAddParse;
  fromAi: boolean;
}

/** Lays the service's answer over the own parse; an answer with nothing but a title is ignored. */
export function mergeAiParse(
  own: QuickAddParse,
  answer: ParsedTask,
  projects: readonly Pick<Project, 'id'>[],
): AiParseOutcome {
  const hasFields =
    answer.dueDate !== undefined ||
    answer.priority !== undefined ||
    answer.description !== undefined ||
    answer.suggestedProjectId !== undefined;
  if (!hasFields) return { parse: own, fromAi: false };
  const parse: QuickAddParse = { ...own };
  const title = answer.title.trim();
  if (title !== '') parse.title = title;
  if (answer.dueDate !== undefined) parse.dueDate = answer.dueDate;
  if (answer.priority !== undefined && TaskPriorities.is(answer.priority)) {
    parse.priority = answer.priority;
  }
  if (answer.description !== undefined) parse.description = answer.description;
  if (
    answer.suggestedProjectId !== undefined &&
    projects.some((p) => p.id === answer.suggestedProjectId)
  ) {
    parse.suggestedProjectId = answer.suggestedProjectId;
  }
  return { parse, fromAi: true };
}

/** Why the AI parse fell back to the own parse, for the notice beside the field. */
export function aiFallbackReason(failure: unknown): string {
  const { status, code } = normalizeFailure(failure);
  if (status === 402 || code === 'aiQuotaExceeded') return "You're out of AI tokens";
  if (code === 'AI_ENDPOINT_DISABLED' || code === 'AI_DISABLED_FOR_TENANT') {
    return 'AI task parsing is switched off for your organization';
  }
  if (code === 'TIMEOUT') return 'The AI took too long to answer';
  if (!status) return "Couldn't reach Brevora";
  return `AI is unavailable (HTTP ${status}${code ? ` ${code}` : ''})`;
}

export const aiFallbackNotice = (failure: unknown) =>
  `${aiFallbackReason(failure)}. Showing basic parse.`;

/** How an AI parse ended: the service's answer, or the failure it threw. */
export type AiParseEnd = { answer: ParsedTask } | { failure: unknown };

export interface SettledAiParse extends AiParseOutcome {
  notice: string | null;
}

/**
 * What an AI parse leaves in the field once it ends. The field stays editable while the service
 * thinks, and any edit drops the parse: an answer for a text that has changed since it was asked
 * (`askedRevision` behind `revision`) is dropped too, so it never stands for newer words.
 */
export function settleAiParse(
  askedRevision: number,
  revision: number,
  own: QuickAddParse,
  end: AiParseEnd,
  projects: readonly Pick<Project, 'id'>[],
): SettledAiParse | null {
  if (askedRevision !== revision) return null;
  if ('answer' in end) return { ...mergeAiParse(own, end.answer, projects), notice: null };
  return { parse: own, fromAi: false, notice: aiFallbackNotice(end.failure) };
}

export const ADD_FAILED = 'Could not add that task.';
export const ADD_LINES_FAILED = 'Could not add all tasks.';

/**
 * The sentence for a failed add (of the pasted lines when `pasted`). A service error and a
 * transport failure (a TypeError, as fetch throws) read as the shared wording; any other failure
 * shows its own message, and the add's own sentence stands only when it has none.
 */
export function addFailureText(failure: unknown, pasted = false): string {
  if (isServiceError(failure) || failure instanceof TypeError) {
    return failureMessage(failure, pasted ? 'add those tasks' : 'add that task');
  }
  return normalizeFailure(failure).message ?? (pasted ? ADD_LINES_FAILED : ADD_FAILED);
}

// ---- projects -------------------------------------------------------------------------------

export const RECENT_PROJECTS_LIMIT = 6;

/** The recent-projects list after `projectId` was used: first, once, at most six. */
export function pushRecentProject(recent: readonly string[], projectId: string): string[] {
  return [projectId, ...recent.filter((id) => id !== projectId)].slice(0, RECENT_PROJECTS_LIMIT);
}

export interface TargetInputs<P extends Pick<Project, 'id' | 'status'>> {
  projects: readonly P[];
  chosenId: string | null;
  defaultId: string | null;
  parse: QuickAddParse | null;
}

export interface Target<P> {
  /** What the chooser offers. */
  offered: P[];
  targetId: string | null;
  /** The target came from the text. */
  auto: boolean;
  /** Projects exist, but the target is none of them. */
  unlisted: boolean;
}

/** The project a task will go to, recomputed on every change. */
export function chooseTarget<P extends Pick<Project, 'id' | 'status'>>(
  inputs: TargetInputs<P>,
): Target<P> {
  const { projects, chosenId, defaultId, parse } = inputs;
  const offered = pickableProjects(projects, chosenId ?? defaultId);
  const suggested = parse?.suggestedProjectId ?? null;
  const targetId = chosenId ?? suggested ?? defaultId ?? offered[0]?.id ?? null;
  return {
    offered,
    targetId,
    auto: targetId !== null && targetId === suggested,
    unlisted: projects.length > 0 && !offered.some((p) => p.id === targetId),
  };
}

/** The chosen project after the field resets: the context project, else the default one. */
export const resetChosen = (contextId: string | null, defaultId: string | null) =>
  contextId ?? defaultId ?? null;

/** "Added “…”" for a number of pasted lines. */
export const addedLinesText = (count: number) =>
  `Added “${count === 1 ? '1 task' : `${count} tasks`}”`;

export const addedText = (title: string) => `Added “${title}”`;
