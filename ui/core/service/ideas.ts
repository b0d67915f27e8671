// Ideas: the list, one idea, capture, status changes, AI feedback and promotion.

import { asRecord, text } from '../json';
import { normalizeIdea, type Idea } from '../records';
import { AI_TIMEOUT_MS, type RestClient } from '../restClient';
import { apiPath } from './path';
import { buildQuery, listFrom, pickNonEmpty } from './shared';

export interface NewIdea {
  title: string;
  description?: string | null;
  projectId?: string | null;
  sourceUrl?: string | null;
}

export interface IdeaFeedbackResult {
  /** As the service sent it. */
  feedback: unknown;
  idea: Idea;
}

export interface PromotionResult {
  target: string;
  idea: Idea;
}

export interface IdeaOps {
  listIdeas(filters?: Record<string, string | null | undefined>): Promise<Idea[]>;
  getIdea(id: string): Promise<Idea>;
  createIdea(input: NewIdea): Promise<Idea>;
  updateIdea(
    id: string,
    changes: { status: string; expectedUpdateRevision: number },
  ): Promise<Idea>;
  ideaFeedback(id: string): Promise<IdeaFeedbackResult>;
  promoteIdea(id: string, target: string, projectId: string | null): Promise<PromotionResult>;
}

export function ideaOps(rest: RestClient): IdeaOps {
  const json = rest.requestJson.bind(rest);
  return {
    async listIdeas(filters = {}) {
      const pairs = Object.entries(filters).filter(
        ([, value]) => value !== undefined && value !== null && value !== '',
      );
      return listFrom(await json(`/ideas${buildQuery(pairs)}`)).map(normalizeIdea);
    },

    getIdea: async (id) => normalizeIdea(await json(apiPath`/ideas/${id}`)),

    async createIdea(input) {
      const body = {
        title: input.title,
        ...pickNonEmpty(input, ['description', 'projectId', 'sourceUrl']),
      };
      return normalizeIdea(await json('/ideas', { method: 'POST', body }));
    },

    async updateIdea(id, changes) {
      const body = {
        status: changes.status,
        expectedUpdateRevision: changes.expectedUpdateRevision,
      };
      return normalizeIdea(await json(apiPath`/ideas/${id}`, { method: 'PUT', body }));
    },

    async ideaFeedback(id) {
      const r = asRecord(
        await json(apiPath`/ideas/${id}/feedback`, { method: 'POST', timeoutMs: AI_TIMEOUT_MS }),
      );
      return {
        feedback: r.feedback === undefined ? null : r.feedback,
        idea: normalizeIdea(r.idea),
      };
    },

    async promoteIdea(id, target, projectId) {
      const r = asRecord(
        await json(apiPath`/ideas/${id}/promote`, { method: 'POST', body: { target, projectId } }),
      );
      return { target: text(r.target), idea: normalizeIdea(r.idea) };
    },
  };
}
