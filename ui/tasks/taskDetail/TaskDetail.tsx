// One task in the details pane: its fields edited in place, assignee (also to an agent),
// subtasks, attachments and comments. A task of the user's own list is changed through the task
// store; a task opened from the agent cockpit goes straight to the client and refreshes the
// delegated list, showing its own failures at the top.

import { useQueryClient } from '@tanstack/react-query';
import { useCallback, useState, type KeyboardEvent } from 'react';
import { ATTACHMENTS_LOAD_FAILED } from '../../core/attachmentPaste';
import { TaskPriorities } from '../../core/enums';
import { taskLink } from '../../core/links';
import { keys } from '../../core/queryKeys';
import type { Person, Task } from '../../core/records';
import type { ServiceClient, TaskChanges } from '../../core/serviceClient';
import { failureMessage } from '../../core/serviceError';
import {
  assignableMembers,
  descriptionToSave,
  dueLabel,
  isAgentTask,
  RESTRICTED_SOURCE_NOTE,
  sourceLine,
  statusText,
  titleEdit,
} from '../../core/taskDetail';
import { track } from '../../core/track';
import { useDayClock } from '../../state/useDayClock';
import { useCompanionHost } from '../../shared/CompanionHost';
import { DateField } from '../../shared/DateField';
import { useTaskDetailData } from '../../state/taskDetailQueries';
import { useFollowedText } from '../../state/useFollowedText';
import { AttachmentsPanel, type AttachmentUpload } from '../attachments/AttachmentsPanel';
import { CommentThread, type DraftResult } from '../comments/CommentThread';
import { ReassignControl } from './ReassignControl';
import { Subtasks } from './Subtasks';
import { DetailHeader } from '../../shared/DetailHeader';
import { IconButton } from '../../shared/IconButton';
import { ExternalIcon } from '../../shared/lineIcons';
import '../../shared/detailPane.css';
import '../../shared/priority.css';
import './taskDetail.css';

export type DetailSource = 'mine' | 'agent';

/** What the detail needs of the task store for a task of the user's own list. */
export interface DetailStore {
  editTask(taskId: string, changes: TaskChanges): Promise<boolean>;
  setDone(task: Task, done: boolean): Promise<boolean>;
}

export interface TaskDetailProps {
  task: Task;
  source?: DetailSource;
  orgId: string;
  client: ServiceClient;
  store: DetailStore;
  /** The main window is offline: everything shows, nothing changes. */
  readOnly: boolean;
  /** The agents known from the delegated tasks, offered after the project's members. */
  agents: readonly Pick<Person, 'id' | 'name'>[];
  onBack(): void;
}

/**
 * A detail is made afresh for each task. Its fields follow the task through refetches (a
 * teammate's edit, an agent's work, a snooze) until the user types in them, and leaving a field
 * saves only what the user changed.
 */
export function TaskDetail(props: TaskDetailProps) {
  return <TaskDetailView key={props.task.id} {...props} />;
}

function TaskDetailView({
  task,
  source = 'mine',
  orgId,
  client,
  store,
  readOnly,
  agents,
  onBack,
}: TaskDetailProps) {
  const host = useCompanionHost();
  const queryClient = useQueryClient();
  const today = useDayClock();
  const title = useFollowedText(task.title);
  const description = useFollowedText(task.description ?? '');
  const [subtaskAdded, setSubtaskAdded] = useState(false);
  const [error, setError] = useState<string | null>(null);
  const data = useTaskDetailData(client, task, subtaskAdded, readOnly);
  const people = data.members === null ? null : assignableMembers(data.members, agents);
  const agentTask = isAgentTask(source, task, people ?? []);
  const agentSource = source === 'agent';

  const refreshLists = useCallback(
    () =>
      queryClient.invalidateQueries({
        queryKey: agentSource ? keys.delegated(orgId) : keys.allTasks(orgId),
      }),
    [queryClient, agentSource, orgId],
  );
  const refreshSubtasks = useCallback(
    () => queryClient.invalidateQueries({ queryKey: keys.subtasks(task.id) }),
    [queryClient, task.id],
  );

  /** Whether the change went through (queued offline counts). */
  const save = async (changes: TaskChanges): Promise<boolean> => {
    if (!agentSource) return store.editTask(task.id, changes);
    setError(null);
    let ok = true;
    try {
      await client.updateTask(task.id, changes);
    } catch (err) {
      setError(failureMessage(err, 'save that change'));
      ok = false;
    }
    void refreshLists();
    return ok;
  };

  const leaveTitle = () => {
    const edit = titleEdit(title.text, task.title);
    title.setText(edit.text);
    const saved = edit.save;
    if (saved !== null) void save({ title: saved }).then((ok) => ok && title.settle(saved));
  };

  const leaveDescription = () => {
    const text = descriptionToSave(description.text, task.description);
    if (text !== null)
      void save({ description: text }).then((ok) => ok && description.settle(text));
  };

  const reassign = async (person: Person) => {
    await client.reassignTask(task.id, person.id);
    track('task_reassigned');
    void refreshLists();
  };

  const toggleSubtask = async (subtask: Task, done: boolean) => {
    if (!agentSource) {
      await store.setDone(subtask, done);
      return;
    }
    setError(null);
    try {
      await (done ? client.completeTask(subtask.id) : client.reopenTask(subtask.id));
    } catch (err) {
      setError(failureMessage(err, 'update that subtask'));
    }
    void refreshSubtasks();
    void refreshLists();
  };

  const addSubtask = async (text: string) => {
    await client.createTask({ projectId: task.project.id, parentId: task.id, title: text });
    track('subtask_added');
    setSubtaskAdded(true);
    void refreshSubtasks();
    void refreshLists();
  };

  const assignSubtask = async (subtask: Task, person: Person) => {
    await client.reassignTask(subtask.id, person.id);
    track('subtask_delegated');
    void refreshSubtasks();
    void refreshLists();
  };

  const postComment = async (content: string) => {
    await client.createComment({ taskId: task.id, content });
    track('task_comment_added');
    void queryClient.invalidateQueries({ queryKey: keys.comments(task.id) });
  };

  const draft = async (): Promise<DraftResult> => {
    track('draft_reply_requested');
    const reply = await client.draftReply(task.id);
    return { draft: reply.draft, remainingToday: reply.remainingToday };
  };

  const refreshAttachments = () =>
    queryClient.invalidateQueries({ queryKey: keys.taskAttachments(task.id) });

  const upload = async (file: AttachmentUpload) => {
    await client.uploadTaskAttachment(task.id, file);
    track('task_attachment_added');
    void refreshAttachments();
  };

  const remove = async (attachmentId: string) => {
    await client.deleteTaskAttachment(task.id, attachmentId);
    void refreshAttachments();
  };

  const done = task.status === 'DONE';
  const label = dueLabel(task.dueDate, today, task.status);
  const source_ = sourceLine(task.sourceUrl);
  const blurOnEnter = (event: KeyboardEvent<HTMLInputElement>) => {
    if (event.key === 'Enter') event.currentTarget.blur();
  };

  return (
    <article className="task-detail" aria-label={`Task: ${task.title}`}>
      <DetailHeader heading="Task" onBack={onBack}>
        <IconButton
          label="Open in Brevora"
          icon={ExternalIcon}
          onClick={() => host.openExternal(taskLink(host.appBaseUrl, task.project.id, task.id))}
        />
      </DetailHeader>

      <div className="detail-body">
        {error ? (
          <p className="detail-error" role="alert">
            {error}
          </p>
        ) : null}

        <input
          className={`detail-title${done ? ' is-done' : ''}`}
          aria-label="Title"
          value={title.text}
          readOnly={readOnly}
          onChange={(event) => title.setText(event.target.value)}
          onBlur={leaveTitle}
          onKeyDown={blurOnEnter}
        />

        <div className="task-detail-meta">
          {task.project.name ? (
            <span className="task-detail-project">
              <span
                className="project-dot"
                aria-hidden="true"
                style={task.project.color ? { background: task.project.color } : undefined}
              />
              {task.project.name}
            </span>
          ) : null}
          <span className={`priority-badge priority-${task.priority.toLowerCase()}`}>
            {TaskPriorities.label(task.priority)}
          </span>
          <span className="task-detail-status">{statusText(task.status)}</span>
        </div>

        <div className="task-detail-row">
          <label className="detail-label" htmlFor={`due-${task.id}`}>
            Due date
          </label>
          <div className="task-detail-due">
            <DateField
              id={`due-${task.id}`}
              className="task-detail-date"
              value={task.dueDate}
              readOnly={readOnly}
              pickerOnClick={host.nativeDatePicker}
              onSave={(date) => save({ dueDate: date })}
            />
            {label ? (
              <span
                className={`due-label${label.overdue ? ' is-overdue' : ''}`}
                data-overdue={label.overdue}
              >
                {label.text}
              </span>
            ) : null}
          </div>
        </div>

        <div className="task-detail-row">
          <span className="detail-label" id={`assignee-${task.id}`}>
            Assignee
          </span>
          <ReassignControl
            current={task.assignee?.name || null}
            nobody="You"
            label="Assignee"
            readOnly={readOnly}
            people={people}
            onAssign={reassign}
          />
        </div>

        <div className="task-detail-field">
          <label className="detail-label" htmlFor={`description-${task.id}`}>
            Description
          </label>
          <textarea
            id={`description-${task.id}`}
            className="detail-description"
            rows={4}
            placeholder="Add a description…"
            value={description.text}
            readOnly={readOnly}
            onChange={(event) => description.setText(event.target.value)}
            onBlur={leaveDescription}
          />
        </div>

        {source_ ? (
          <div className="task-detail-row">
            <span className="detail-label">Source</span>
            {source_.kind === 'link' ? (
              <a
                className="task-detail-source"
                href={source_.href}
                title={source_.href}
                target="_blank"
                rel="noopener noreferrer"
              >
                {source_.host}
              </a>
            ) : (
              <span className="task-detail-source-text">
                <span className="task-detail-source-url">{source_.text}</span>
                <span className="detail-note">{RESTRICTED_SOURCE_NOTE}</span>
              </span>
            )}
          </div>
        ) : null}

        <Subtasks
          subtasks={data.subtasks}
          loading={data.subtasksLoading}
          readOnly={readOnly}
          people={people}
          onToggle={toggleSubtask}
          onAdd={addSubtask}
          onAssign={assignSubtask}
        />

        <AttachmentsPanel
          attachments={data.attachments}
          loading={data.attachmentsLoading}
          loadError={data.attachmentsFailed ? ATTACHMENTS_LOAD_FAILED : null}
          readOnly={readOnly}
          onUpload={upload}
          onRemove={remove}
          loadBytes={(id) => client.downloadTaskAttachment(task.id, id)}
          canZoom
        />

        <section className="detail-comments" aria-labelledby={`comments-${task.id}`}>
          <h3 className="section-label" id={`comments-${task.id}`}>
            Comments
          </h3>
          <CommentThread
            comments={data.comments}
            loading={data.commentsLoading}
            readOnly={readOnly}
            onPost={postComment}
            members={data.members ?? []}
            onDraft={agentTask ? draft : undefined}
            onDraftUsed={() => track('draft_reply_sent')}
            showHints={host.hasHardwareKeyboard}
          />
        </section>
      </div>
    </article>
  );
}
