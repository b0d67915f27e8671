// The service's AI operations: a drafted reply to a task, the focus brief, and a task parsed
// from a sentence. Each has the longer AI time-out; a refusal carries the service's remedy.

import { TaskPriorities, type TaskPriority } from '../enums';
import { asRecord, isRecord, numberOrNull, text } from '../json';
import { AI_TIMEOUT_MS, type RestClient } from '../restClient';
import { apiPath } from './path';

export interface AiAllowance {
  remainingToday: number | null;
  dailyLimit: number | null;
}

export interface DraftReply extends AiAllowance {
  draft: string;
}

export interface FocusBrief extends AiAllowance {
  brief: string;
  usedAi: boolean;
}

export interface ParsedTask {
  title: string;
  description?: string;
  dueDate?: string;
  priority?: TaskPriority;
  suggestedProjectId?: string;
}

export interface AiOps {
  draftReply(taskId: string): Promise<DraftReply>;
  focusBrief(today: string, projectId?: string | null): Promise<FocusBrief>;
  parseTask(input: string): Promise<ParsedTask>;
}

function allowance(r: Record<string, unknown>): AiAllowance {
  return { remainingToday: numberOrNull(r.remainingToday), dailyLimit: numberOrNull(r.dailyLimit) };
}

/** Rethrows a failed AI call with the service's `remedy` appended to its message. */
function withRemedy(err: unknown): never {
  if (isRecord(err) && typeof err.message === 'string') {
    const remedy = asRecord(err.data).remedy;
    if (typeof remedy === 'string' && !err.message.includes(remedy)) {
      // A message that already ends a sentence takes the remedy after a space only.
      const joint = /[.!?]$/.test(err.message) ? ' ' : '. ';
      throw { ...err, message: `${err.message}${joint}${remedy}` };
    }
  }
  throw err;
}

export function aiOps(rest: RestClient): AiOps {
  const json = rest.requestJson.bind(rest);
  return {
    async draftReply(taskId) {
      try {
        const r = asRecord(
          await json(apiPath`/tasks/${taskId}/draft-reply`, {
            method: 'POST',
            timeoutMs: AI_TIMEOUT_MS,
          }),
        );
        return { draft: text(r.draft), ...allowance(r) };
      } catch (err) {
        return withRemedy(err);
      }
    },

    async focusBrief(today, projectId) {
      const body: Record<string, unknown> = { today };
      if (projectId) body.projectId = projectId;
      try {
        const r = asRecord(
          await json('/tasks/focus-brief', { method: 'POST', body, timeoutMs: AI_TIMEOUT_MS }),
        );
        return { brief: text(r.brief), usedAi: r.usedAi === true, ...allowance(r) };
      } catch (err) {
        return withRemedy(err);
      }
    },

    async parseTask(input) {
      const r = asRecord(
        await json('/tasks/parse-nl', {
          method: 'POST',
          body: { text: input },
          timeoutMs: AI_TIMEOUT_MS,
        }),
      );
      const parsed: ParsedTask = { title: r.title === undefined ? input : text(r.title) };
      if (typeof r.description === 'string' && r.description !== '') {
        parsed.description = r.description;
      }
      if (typeof r.dueDate === 'string' && r.dueDate !== '')
        parsed.dueDate = r.dueDate.slice(0, 10);
      if (TaskPriorities.is(r.priority)) parsed.priority = r.priority;
      if (typeof r.suggestedProjectId === 'string' && r.suggestedProjectId !== '') {
        parsed.suggestedProjectId = r.suggestedProjectId;
      }
      return parsed;
    },
  };
}
