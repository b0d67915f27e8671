// The feedback form's types, validation and what is sent.

import type { FeedbackSubmission } from './serviceClient';

export type FeedbackType = 'BUG' | 'FEATURE_REQUEST' | 'IMPROVEMENT' | 'GENERAL';

export const FEEDBACK_TYPES: readonly { value: FeedbackType; label: string }[] = [
  { value: 'BUG', label: 'Something is broken' },
  { value: 'FEATURE_REQUEST', label: 'I want something new' },
  { value: 'IMPROVEMENT', label: 'This could be better' },
  { value: 'GENERAL', label: 'General feedback' },
];

export const TITLE_MAX = 200;
export const DESCRIPTION_MAX = 5000;

export interface FeedbackDraft {
  type: FeedbackType;
  title: string;
  description: string;
}

export interface FeedbackProblems {
  title: string | null;
  description: string | null;
}

export function validateFeedback(title: string, description: string): FeedbackProblems {
  const t = title.trim();
  const d = description.trim();
  return {
    title:
      t === ''
        ? 'Give it a short title.'
        : t.length > TITLE_MAX
          ? `Title is ${t.length} characters; the maximum is ${TITLE_MAX}.`
          : null,
    description:
      d === ''
        ? 'Add a little detail so we can act on it.'
        : d.length > DESCRIPTION_MAX
          ? `Details are ${d.length} characters; the maximum is ${DESCRIPTION_MAX}.`
          : null,
  };
}

export const isValidFeedback = (p: FeedbackProblems) => p.title === null && p.description === null;

/** The request body: the draft trimmed, where it came from, the version when known. */
export function feedbackSubmission(
  draft: FeedbackDraft,
  appVersion: string,
  userAgent: string,
): FeedbackSubmission {
  const submission: FeedbackSubmission = {
    type: draft.type,
    title: draft.title.trim(),
    description: draft.description.trim(),
    page: 'desktop:settings',
    app: 'desktop',
    platform: userAgent,
  };
  if (appVersion) submission.appVersion = appVersion;
  return submission;
}
