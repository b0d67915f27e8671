// One issue in the details pane: its title, severity, type and description edited in place
// against the revision last loaded, "Move to" along the allowed transitions, resolving with a
// note, and its attachments and comments.

import { useQueryClient } from '@tanstack/react-query';
import { useEffect, useRef, useState } from 'react';
import { ATTACHMENTS_LOAD_FAILED } from '../../core/attachmentPaste';
import { now } from '../../core/clock';
import { IssueSeverities, IssueStatuses, IssueTypes, type IssueStatus } from '../../core/enums';
import { formatAge } from '../../core/format';
import { issueProjectLabel } from '../../core/filters';
import {
  descriptionRows,
  moveToChoices,
  NOTE_ACTION,
  NOTE_QUESTION,
  SEVERITY_COLORS,
  type NoteStatus,
} from '../../core/issues';
import { issueLink, taskLink } from '../../core/links';
import { keys } from '../../core/queryKeys';
import type { Issue } from '../../core/records';
import type { IssueChanges, ServiceClient } from '../../core/serviceClient';
import { failureMessage } from '../../core/serviceError';
import { titleEdit } from '../../core/taskDetail';
import { track } from '../../core/track';
import { useCompanionHost } from '../../shared/CompanionHost';
import { useIssue, useIssueExtras } from '../../state/issueQueries';
import { useFollowedText } from '../../state/useFollowedText';
import { IconButton } from '../../shared/IconButton';
import { CheckIcon, ExternalIcon, LinkIcon } from '../../shared/lineIcons';
import { AttachmentsPanel } from '../attachments/AttachmentsPanel';
import { CommentThread } from '../comments/CommentThread';
import { DetailHeader } from '../../shared/DetailHeader';
import '../../shared/detailPane.css';
import './issues.css';

const COPIED_MS = 1_600;
const COPY_FAILED_MS = 2_600;

export interface IssueDetailProps {
  issueId: string;
  orgId: string;
  client: ServiceClient;
  /** The task store is offline. */
  readOnly: boolean;
  onBack(): void;
}

export function IssueDetail({ issueId, orgId, client, readOnly, onBack }: IssueDetailProps) {
  const query = useIssue(issueId, client);
  useEffect(() => track('issue_detail_opened'), []);

  if (!query.data) {
    return (
      <article className="issue-detail" aria-label="Issue">
        <header className="detail-header">
          <button type="button" className="button-link" aria-label="Back" onClick={onBack}>
            ← Back
          </button>
          <span className="detail-header-note" role={query.isError ? 'alert' : undefined}>
            {query.isError ? "Couldn't load this issue." : 'Loading…'}
          </span>
        </header>
      </article>
    );
  }
  return (
    <LoadedIssue
      key={query.data.id}
      issue={query.data}
      orgId={orgId}
      client={client}
      readOnly={readOnly}
      onBack={onBack}
    />
  );
}

interface LoadedIssueProps extends Omit<IssueDetailProps, 'issueId'> {
  issue: Issue;
}

function LoadedIssue({ issue, orgId, client, readOnly, onBack }: LoadedIssueProps) {
  const host = useCompanionHost();
  const queryClient = useQueryClient();
  const [busy, setBusy] = useState(false);
  const [error, setError] = useState<string | null>(null);
  const [noteFor, setNoteFor] = useState<NoteStatus | null>(null);
  const [note, setNote] = useState('');
  const busyRef = useRef(false);

  // The fields follow a refetch only where the user has not typed.
  const title = useFollowedText(issue.title);
  const description = useFollowedText(issue.description ?? '');

  const online = !readOnly;
  const projectId = issue.projectId;
  const { comments, members, attachments } = useIssueExtras(issue.id, projectId, client, online);

  const run = async (
    send: () => Promise<unknown>,
    phrase: string,
    event: string,
    props: Record<string, unknown> = {},
  ): Promise<boolean> => {
    if (busyRef.current) return false;
    busyRef.current = true;
    setError(null);
    setBusy(true);
    try {
      await send();
      track(event, props);
      void queryClient.invalidateQueries({ queryKey: keys.issue(issue.id) });
      void queryClient.invalidateQueries({ queryKey: keys.allIssues(orgId) });
      return true;
    } catch (err) {
      setError(failureMessage(err, phrase));
      return false;
    } finally {
      busyRef.current = false;
      setBusy(false);
    }
  };

  const edit = (changes: IssueChanges) =>
    run(
      () => client.updateIssue(issue.id, changes, issue.updateRevision),
      'update the issue',
      'issue_edited',
    );

  const moveTo = (status: IssueStatus) =>
    run(
      () => client.updateIssue(issue.id, { status }, issue.updateRevision),
      'update the issue',
      'issue_status_changed',
      { via: 'transition' },
    );

  const resolve = (status: NoteStatus) =>
    run(
      () => client.resolveIssue(issue.id, note.trim(), status),
      'resolve the issue',
      'issue_status_changed',
      { via: 'resolve' },
    );

  const leaveTitle = () => {
    const change = titleEdit(title.text, issue.title);
    title.setText(change.text);
    const saved = change.save;
    if (saved !== null) void edit({ title: saved }).then((ok) => ok && title.settle(saved));
  };

  const leaveDescription = () => {
    const text = description.text;
    if (text === (issue.description ?? '')) return;
    void edit({ description: text.trim() === '' ? null : text }).then(
      (ok) => ok && description.settle(text),
    );
  };

  const link = issueLink(host.appBaseUrl, issue);
  const choices = moveToChoices(issue.status);
  const hasMoves = choices.plain.length + choices.note.length > 0;
  const severityLabel = IssueSeverities.label(issue.severity);
  const refreshAttachments = () =>
    queryClient.invalidateQueries({ queryKey: keys.issueAttachments(issue.id) });

  return (
    <article className="issue-detail" aria-label={`Issue: ${issue.title}`}>
      <DetailHeader heading="Issue" onBack={onBack}>
        <CopyLinkButton link={link} copy={host.copyText} />
        <IconButton
          label="Open in Brevora"
          icon={ExternalIcon}
          onClick={() => host.openExternal(link)}
        />
      </DetailHeader>

      <div className="detail-body">
        {readOnly ? (
          <h3 className="issue-title-text">{issue.title}</h3>
        ) : (
          <input
            className="detail-title"
            aria-label="Issue title"
            value={title.text}
            onChange={(event) => title.setText(event.target.value)}
            onBlur={leaveTitle}
            onKeyDown={(event) => {
              if (event.key === 'Enter') event.currentTarget.blur();
            }}
          />
        )}

        <div className="issue-project">
          <span aria-hidden="true">▤</span> {issueProjectLabel(issue)}
        </div>

        <div className="issue-facts">
          {readOnly ? (
            <span
              className={`chip severity-chip severity-${issue.severity.toLowerCase()}`}
              style={{ background: SEVERITY_COLORS[issue.severity] }}
            >
              {severityLabel}
            </span>
          ) : (
            <select
              className={`severity-select severity-${issue.severity.toLowerCase()}`}
              aria-label="Severity"
              value={issue.severity}
              disabled={busy}
              style={{ backgroundColor: SEVERITY_COLORS[issue.severity] }}
              onChange={(event) =>
                void edit({ severity: IssueSeverities.parse(event.target.value) })
              }
            >
              {IssueSeverities.values.map((s) => (
                <option key={s} value={s}>
                  {IssueSeverities.labels[s]}
                </option>
              ))}
            </select>
          )}
          <span className="chip">{IssueStatuses.label(issue.status)}</span>
          {readOnly ? (
            <span className="chip">{IssueTypes.label(issue.type)}</span>
          ) : (
            <select
              className="type-select"
              aria-label="Issue type"
              value={issue.type}
              disabled={busy}
              onChange={(event) => void edit({ type: IssueTypes.parse(event.target.value) })}
            >
              {IssueTypes.values.map((t) => (
                <option key={t} value={t}>
                  {IssueTypes.labels[t]}
                </option>
              ))}
            </select>
          )}
          <span className="issue-age">open {formatAge(issue.reportedAt, now())}</span>
        </div>

        {readOnly ? (
          issue.description ? (
            <p className="issue-description-text">{issue.description}</p>
          ) : null
        ) : (
          <textarea
            className="detail-description"
            aria-label="Issue description"
            placeholder="What happened, steps to reproduce, impact…"
            rows={descriptionRows(description.text)}
            value={description.text}
            onChange={(event) => description.setText(event.target.value)}
            onBlur={leaveDescription}
          />
        )}

        {issue.resolution ? (
          <section className="issue-resolution" aria-label="Resolution">
            <h3 className="section-label">Resolution</h3>
            <p>{issue.resolution}</p>
          </section>
        ) : null}

        {issue.linkedTaskId && issue.projectId ? (
          <button
            type="button"
            className="button-link issue-linked-task"
            onClick={() =>
              host.openExternal(
                taskLink(host.appBaseUrl, issue.projectId ?? '', issue.linkedTaskId ?? ''),
              )
            }
          >
            View linked task
          </button>
        ) : null}

        {!readOnly && hasMoves ? (
          <section className="issue-moves" aria-labelledby={`move-${issue.id}`}>
            <h3 className="section-label" id={`move-${issue.id}`}>
              Move to
            </h3>
            {error ? (
              <p className="detail-error" role="alert">
                {error}
              </p>
            ) : null}
            <div className="issue-move-buttons">
              {choices.plain.map((status) => (
                <button
                  key={status}
                  type="button"
                  className="button-secondary button-small"
                  disabled={busy}
                  onClick={() => void moveTo(status)}
                >
                  {IssueStatuses.label(status)}
                </button>
              ))}
              {choices.note.map((status) => (
                <button
                  key={status}
                  type="button"
                  className="button-secondary button-small"
                  aria-pressed={noteFor === status}
                  disabled={busy}
                  onClick={() => {
                    setNoteFor(status);
                    setNote('');
                  }}
                >
                  {IssueStatuses.label(status)}
                </button>
              ))}
            </div>
            {noteFor ? (
              <NoteBox
                key={noteFor}
                question={NOTE_QUESTION[noteFor]}
                action={NOTE_ACTION[noteFor]}
                note={note}
                busy={busy}
                onNote={setNote}
                onCancel={() => setNoteFor(null)}
                onSubmit={() => void resolve(noteFor)}
              />
            ) : null}
          </section>
        ) : null}

        <AttachmentsPanel
          attachments={attachments.data ?? []}
          loading={attachments.isLoading}
          loadError={attachments.isError ? ATTACHMENTS_LOAD_FAILED : null}
          readOnly={readOnly}
          onUpload={async (file) => {
            await client.uploadIssueAttachment(issue.id, file);
            track('issue_attachment_added', { via: 'file' });
            void refreshAttachments();
          }}
          onRemove={async (id) => {
            await client.deleteIssueAttachment(issue.id, id);
            void refreshAttachments();
          }}
          loadBytes={(id) => client.downloadIssueAttachment(issue.id, id)}
          canZoom
        />

        <section className="detail-comments" aria-labelledby={`comments-${issue.id}`}>
          <h3 className="section-label" id={`comments-${issue.id}`}>
            Comments
          </h3>
          <CommentThread
            comments={comments.data ?? []}
            loading={comments.isLoading}
            readOnly={readOnly}
            members={members.data ?? []}
            showHints={host.hasHardwareKeyboard}
            onPost={async (content) => {
              await client.createComment({ issueId: issue.id, content });
              void queryClient.invalidateQueries({ queryKey: keys.issueComments(issue.id) });
            }}
          />
        </section>
      </div>
    </article>
  );
}

function NoteBox({
  question,
  action,
  note,
  busy,
  onNote,
  onCancel,
  onSubmit,
}: {
  question: string;
  action: string;
  note: string;
  busy: boolean;
  onNote(text: string): void;
  onCancel(): void;
  onSubmit(): void;
}) {
  const field = useRef<HTMLTextAreaElement>(null);
  useEffect(() => field.current?.focus(), []);
  return (
    <div className="issue-note">
      <label className="issue-note-question" htmlFor="issue-note">
        {question}
      </label>
      <textarea
        ref={field}
        id="issue-note"
        className="detail-description"
        rows={2}
        placeholder="Add a short note (required)…"
        value={note}
        onChange={(event) => onNote(event.target.value)}
      />
      <div className="issue-note-actions">
        <button
          type="button"
          className="button-secondary button-small"
          disabled={busy}
          onClick={onCancel}
        >
          Cancel
        </button>
        <button
          type="button"
          className="button-primary button-small"
          disabled={busy || note.trim() === ''}
          onClick={onSubmit}
        >
          {busy ? 'Saving…' : action}
        </button>
      </div>
    </div>
  );
}

function CopyLinkButton({ link, copy }: { link: string; copy(text: string): Promise<void> }) {
  const [state, setState] = useState<'idle' | 'copied' | 'failed'>('idle');
  useEffect(() => {
    if (state === 'idle') return;
    const timer = setTimeout(
      () => setState('idle'),
      state === 'copied' ? COPIED_MS : COPY_FAILED_MS,
    );
    return () => clearTimeout(timer);
  }, [state]);
  return (
    <IconButton
      label={state === 'copied' ? 'Link copied' : 'Copy link'}
      tooltip={state === 'copied' ? 'Copied' : 'Copy link'}
      icon={state === 'copied' ? CheckIcon : LinkIcon}
      className={state === 'failed' ? 'is-failed' : undefined}
      onClick={() => {
        copy(link).then(
          () => setState('copied'),
          () => setState('failed'),
        );
      }}
    />
  );
}
