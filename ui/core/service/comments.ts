// Comments of a task or an issue.

import { normalizeComment, type Comment } from '../records';
import type { RestClient } from '../restClient';
import { buildQuery, listFrom, pickNonEmpty } from './shared';

export interface CommentQuery {
  taskId?: string;
  issueId?: string;
  threadKind?: string;
}

export interface NewComment {
  content: string;
  taskId?: string;
  issueId?: string;
  threadKind?: string;
  parentId?: string;
}

export interface CommentOps {
  listComments(query: CommentQuery): Promise<Comment[]>;
  createComment(input: NewComment): Promise<Comment>;
}

export function commentOps(rest: RestClient): CommentOps {
  const json = rest.requestJson.bind(rest);
  return {
    async listComments(query) {
      const q = buildQuery([
        ['taskId', query.taskId || undefined],
        ['issueId', query.issueId || undefined],
        ['threadKind', query.threadKind || undefined],
      ]);
      return listFrom(await json(`/comments${q}`)).map(normalizeComment);
    },

    async createComment(input) {
      const body = {
        content: input.content,
        ...pickNonEmpty(input, ['taskId', 'issueId', 'threadKind', 'parentId']),
      };
      return normalizeComment(await json('/comments', { method: 'POST', body }));
    },
  };
}
