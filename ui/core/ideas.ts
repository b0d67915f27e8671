// Rules of the ideas tab: the list's scope, texts and rows, and the detail's feedback texts.

import {
  IdeaRoutes,
  IdeaStatuses,
  TERMINAL_IDEA_STATUSES,
  type IdeaStatus,
  type IdeaVisibility,
} from './enums';
import { ensureStatusVisible, ideaProjectLabel } from './filters';
import type { Idea } from './records';
import { isServiceError } from './serviceError';

export type IdeaScope = 'all' | 'mine' | 'general';

export const IDEA_SCOPES: readonly (readonly [IdeaScope, string])[] = [
  ['all', 'All'],
  ['mine', 'Mine'],
  ['general', 'General'],
];

/** The list's query: no filter for all, else the scope. */
export const ideaScopeFilters = (scope: IdeaScope): Record<string, string> =>
  scope === 'all' ? {} : { scope };

export const VISIBILITY_TEXT: Record<IdeaVisibility, string> = {
  PRIVATE: '🔒 Private to you',
  ORG: 'Everyone',
  SHARED: 'Shared',
};

export const CAPTURE_FAILED = 'Could not save that idea.';

/**
 * The line under a failed capture: a thrown exception's own message; a service error record (or
 * anything else) the fixed sentence, never the service's raw text.
 */
export function captureFailureText(failure: unknown): string {
  if (failure instanceof Error && !isServiceError(failure) && failure.message.trim() !== '') {
    return failure.message;
  }
  return CAPTURE_FAILED;
}

/** The text when no idea shows: some hidden by the status filter, or none at all. */
export function ideasEmptyText(hidden: number): string {
  return hidden > 0
    ? `No ideas with these statuses. ${hidden} hidden by the status filter.`
    : 'No ideas yet. Capture one above, it costs nothing, and only you can see it.';
}

/** The row's line: status, visibility, project, and the suggested route when there is one. */
export function ideaRowParts(idea: Idea): { status: string; rest: string[] } {
  const status = IdeaStatuses.is(idea.status) ? IdeaStatuses.labels[idea.status] : idea.status;
  const rest = [VISIBILITY_TEXT[idea.visibility] ?? idea.visibility, ideaProjectLabel(idea)];
  if (idea.recommendedRoute) rest.push(`✨ ${routeLabel(idea.recommendedRoute)}`);
  return { status, rest };
}

/** A route's label, or its raw value when it has none. */
export const routeLabel = (route: string) =>
  IdeaRoutes.is(route) ? IdeaRoutes.labels[route] : route;

export const isTerminalIdea = (idea: Pick<Idea, 'status'>) =>
  TERMINAL_IDEA_STATUSES.includes(idea.status);

export function feedbackButtonLabel(fetching: boolean, hasFeedback: boolean): string {
  if (fetching) return '…';
  return hasFeedback ? 'Re-run' : 'Get AI feedback';
}

export function noFeedbackText(debateOpenedAt: string | null): string {
  return `No feedback yet. Ask for a critique and a suggested route, checked against your goals${
    debateOpenedAt ? ' and the debate so far' : ''
  }.`;
}

/**
 * The ideas tab's status filter after an idea was captured with `status`: the filter that shows
 * it, or null when the filter already does (nothing to save).
 */
export function filterShowingCapturedIdea(
  filter: readonly string[],
  status: string,
): IdeaStatus[] | null {
  const next = ensureStatusVisible(
    filter as readonly IdeaStatus[],
    IdeaStatuses.parse(status),
    IdeaStatuses,
  );
  const same = next.length === filter.length && next.every((s, i) => s === filter[i]);
  return same ? null : next;
}
