// What the task detail loads while it is open: subtasks, comments, attachments and the project's
// members. Nothing is fetched while offline; the subtask query waits until there are subtasks.

import { useQuery } from '@tanstack/react-query';
import { keys } from '../core/queryKeys';
import { FRESH_MS } from '../core/refreshSchedule';
import type { Attachment, Comment, Person, Task } from '../core/records';
import type { ServiceClient } from '../core/serviceClient';
import { shouldLoadSubtasks } from '../core/taskDetail';

export interface TaskDetailData {
  subtasks: Task[];
  subtasksLoading: boolean;
  comments: Comment[];
  commentsLoading: boolean;
  attachments: Attachment[];
  attachmentsLoading: boolean;
  attachmentsFailed: boolean;
  /** Null while the members load. */
  members: Person[] | null;
}

const NONE: never[] = [];

export function useTaskDetailData(
  client: ServiceClient,
  task: Pick<Task, 'id' | 'hasSubtasks' | 'project'>,
  subtaskAdded: boolean,
  offline: boolean,
): TaskDetailData {
  const projectId = task.project.id;
  const subtasks = useQuery({
    queryKey: keys.subtasks(task.id),
    queryFn: () => client.listSubtasks(projectId, task.id),
    staleTime: FRESH_MS.subtasks,
    enabled: !offline && projectId !== '' && shouldLoadSubtasks(task, subtaskAdded),
  });
  const comments = useQuery({
    queryKey: keys.comments(task.id),
    queryFn: () => client.listComments({ taskId: task.id }),
    staleTime: FRESH_MS.comments,
    enabled: !offline,
  });
  const attachments = useQuery({
    queryKey: keys.taskAttachments(task.id),
    queryFn: () => client.listTaskAttachments(task.id),
    staleTime: FRESH_MS.taskAttachments,
    enabled: !offline,
  });
  const members = useQuery({
    queryKey: keys.members(projectId),
    queryFn: () => client.getProjectMembers(projectId),
    staleTime: FRESH_MS.members,
    enabled: !offline && projectId !== '',
  });
  return {
    subtasks: subtasks.data ?? NONE,
    subtasksLoading: subtasks.isLoading,
    comments: comments.data ?? NONE,
    commentsLoading: comments.isLoading,
    attachments: attachments.data ?? NONE,
    attachmentsLoading: attachments.isLoading,
    attachmentsFailed: attachments.isError,
    members: members.data ?? (members.isLoading ? null : NONE),
  };
}
