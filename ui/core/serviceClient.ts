// Every operation of the service, one module per resource under service/ (each with its paths,
// queries, bodies, time-outs and normalisation), put together over one REST client.

import type { FetchImpl, FetchResponse, RestClient, RestClientOptions } from './restClient';
import { createRestClient } from './restClient';
import { aiOps, type AiOps } from './service/ai';
import { attachmentOps, type AttachmentOps } from './service/attachments';
import { commentOps, type CommentOps } from './service/comments';
import { feedbackOps, type FeedbackOps } from './service/feedback';
import { ideaOps, type IdeaOps } from './service/ideas';
import { issueOps, type IssueOps } from './service/issues';
import { notificationOps, type NotificationOps } from './service/notifications';
import { projectOps, type ProjectOps } from './service/projects';
import { taskOps, type TaskOps } from './service/tasks';

export type { AiAllowance, DraftReply, FocusBrief, ParsedTask } from './service/ai';
export type { FileUpload } from './service/attachments';
export type { CommentQuery, NewComment } from './service/comments';
export type { FeedbackSubmission } from './service/feedback';
export type { IdeaFeedbackResult, NewIdea, PromotionResult } from './service/ideas';
export type { IssueChanges, IssueList, NewIssue } from './service/issues';
export type { CompanionNotificationList, MarkReadRequest } from './service/notifications';
export { PROJECTS_SHAPE_ERROR, type ProjectList } from './service/projects';
export { buildQuery } from './service/shared';
export type { NewTask, TaskChanges, TaskList } from './service/tasks';

export interface ServiceClient
  extends
    RestClient,
    TaskOps,
    AiOps,
    AttachmentOps,
    CommentOps,
    ProjectOps,
    IssueOps,
    IdeaOps,
    NotificationOps,
    FeedbackOps {}

export function createServiceClient(options: RestClientOptions): ServiceClient {
  const rest = createRestClient(options);
  return {
    ...rest,
    ...taskOps(rest),
    ...aiOps(rest),
    ...attachmentOps(rest),
    ...commentOps(rest),
    ...projectOps(rest),
    ...issueOps(rest),
    ...ideaOps(rest),
    ...notificationOps(rest),
    ...feedbackOps(rest),
  };
}

/**
 * The current-organization call: outside the client pipeline, with only the Authorization
 * header, no client header and no time-out. Callers read the response their own way
 * (normalizeOrgIdentity for the usual reading).
 */
export function fetchCurrentOrganization(
  baseUrl: string,
  token: string,
  fetchImpl: FetchImpl,
  signal?: AbortSignal,
): Promise<FetchResponse> {
  return fetchImpl(`${baseUrl.replace(/\/+$/, '')}/organizations/current`, {
    method: 'GET',
    headers: { Authorization: `Bearer ${token}` },
    ...(signal ? { signal } : {}),
  });
}
