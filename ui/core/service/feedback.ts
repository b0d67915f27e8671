// Feedback sent from the companion.

import { asRecord, text } from '../json';
import type { RestClient } from '../restClient';

export interface FeedbackSubmission {
  type: string;
  title: string;
  description: string;
  page?: string;
  app?: string;
  appVersion?: string;
  platform?: string;
}

export interface FeedbackOps {
  submitFeedback(input: FeedbackSubmission): Promise<{ id: string }>;
}

export function feedbackOps(rest: RestClient): FeedbackOps {
  const json = rest.requestJson.bind(rest);
  return {
    async submitFeedback(input) {
      const body: Record<string, unknown> = {
        type: input.type,
        title: input.title.trim(),
        description: input.description.trim(),
      };
      if (input.page !== undefined) body.page = input.page.slice(0, 500);
      if (input.app !== undefined) body.app = input.app;
      if (input.appVersion !== undefined) body.appVersion = input.appVersion.slice(0, 40);
      if (input.platform !== undefined) body.platform = input.platform.slice(0, 120);
      const r = asRecord(await json('/feedback/companion', { method: 'POST', body }));
      return { id: text(r.id) };
    },
  };
}
