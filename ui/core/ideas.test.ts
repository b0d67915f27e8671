import {
  captureFailureText,
  feedbackButtonLabel,
  filterShowingCapturedIdea,
  ideaRowParts,
  ideaScopeFilters,
  ideasEmptyText,
  noFeedbackText,
} from './ideas';
import type { Idea } from './records';
import { httpError, noTokenError } from './serviceError';

const idea = (over: Partial<Idea> = {}): Idea => ({
  id: 'ida_1',
  title: 'Weekly demo hour',
  description: null,
  status: 'NEW',
  projectId: null,
  projectName: null,
  sourceUrl: null,
  visibility: 'PRIVATE',
  debateOpenedAt: null,
  recommendedRoute: null,
  aiFeedback: null,
  updateRevision: 1,
  createdAt: '2026-12-01T10:00:00Z',
  ...over,
});

describe('ideas', () => {
  it.each([
    ['all', {}],
    ['mine', { scope: 'mine' }],
    ['general', { scope: 'general' }],
  ] as const)('queries the scope %s', (scope, filters) => {
    expect(ideaScopeFilters(scope)).toEqual(filters);
  });

  it.each([
    [5, 'No ideas with these statuses. 5 hidden by the status filter.'],
    [0, 'No ideas yet. Capture one above, it costs nothing, and only you can see it.'],
  ])('empty text with %i hidden', (hidden, text) => {
    expect(ideasEmptyText(hidden)).toBe(text);
  });

  it.each<[Partial<Idea>, { status: string; rest: string[] }]>([
    [{}, { status: 'New', rest: ['🔒 Private to you', 'General'] }],
    [
      { visibility: 'ORG', projectName: 'Website', recommendedRoute: 'proposal' },
      { status: 'New', rest: ['Everyone', 'Website', '✨ Send to governance'] },
    ],
    [
      { status: 'ODD' as Idea['status'], visibility: 'SHARED' },
      { status: 'ODD', rest: ['Shared', 'General'] },
    ],
  ])('row parts of %j', (over, parts) => {
    expect(ideaRowParts(idea(over))).toEqual(parts);
  });

  it('words the feedback button and the empty feedback', () => {
    expect([
      feedbackButtonLabel(true, true),
      feedbackButtonLabel(false, true),
      feedbackButtonLabel(false, false),
    ]).toEqual(['…', 'Re-run', 'Get AI feedback']);
    expect(noFeedbackText(null)).toBe(
      'No feedback yet. Ask for a critique and a suggested route, checked against your goals.',
    );
    expect(noFeedbackText('2026-12-01T10:00:00Z')).toBe(
      'No feedback yet. Ask for a critique and a suggested route, checked against your goals and the debate so far.',
    );
  });
});

describe('captureFailureText', () => {
  it.each<[string, unknown, string]>([
    [
      'a service error, whatever its text',
      httpError(422, '{"error":"title: String must contain at most 200 character(s)"}'),
      'Could not save that idea.',
    ],
    ['a missing session', noTokenError(), 'Could not save that idea.'],
    ['a thrown exception', new TypeError('Load failed'), 'Load failed'],
    ['an exception without a message', new Error(''), 'Could not save that idea.'],
    ['a bare string', 'odd', 'Could not save that idea.'],
  ])('%s', (_, failure, text) => expect(captureFailureText(failure)).toBe(text));
});

describe('the status filter after capturing an idea', () => {
  it.each([
    ['already shown', ['NEW', 'PARKED'], 'NEW', null],
    ['an empty filter shows all', [], 'NEW', null],
    [
      'hidden: added in canonical order',
      ['PARKED', 'EXPLORING'],
      'NEW',
      ['NEW', 'EXPLORING', 'PARKED'],
    ],
    // A stored filter may hold a status the app no longer knows; it is dropped, and the
    // filter still has to change even though its length does not.
    ['hidden behind an unknown status', ['ARCHIVED'], 'NEW', ['NEW']],
    ['an unknown answer reads as the fallback', ['PARKED'], 'WHATEVER', ['NEW', 'PARKED']],
  ])('%s', (_name, filter, status, want) =>
    expect(filterShowingCapturedIdea(filter, status)).toEqual(want),
  );
});
