// "Log an issue": a title, project, type, severity and details, with screenshots pasted into the
// details attached once the issue exists. An image that fails to attach is retried alone by the
// next "Log issue"; the issue itself is created only once.

import { useQueryClient } from '@tanstack/react-query';
import { useEffect, useRef, useState, type ClipboardEvent } from 'react';
import { planPaste, tooLargeMessage } from '../../core/attachmentPaste';
import { now } from '../../core/clock';
import { IssueSeverities, IssueTypes, type IssueSeverity, type IssueType } from '../../core/enums';
import { pickableProjects } from '../../core/filters';
import { partialLogMessage, pendingSize } from '../../core/issues';
import { keys } from '../../core/queryKeys';
import type { Issue, Project } from '../../core/records';
import type { ServiceClient } from '../../core/serviceClient';
import { failureMessage } from '../../core/serviceError';
import { track } from '../../core/track';
import { ProjectChooser } from '../../shared/ProjectChooser';
import { bytesOf, pastedFiles } from '../attachments/pastedFiles';
import { DetailHeader } from '../../shared/DetailHeader';
import { IconButton } from '../../shared/IconButton';
import { CloseIcon } from '../../shared/lineIcons';
import '../../shared/detailPane.css';
import './issues.css';

export interface IssueLogFormProps {
  orgId: string;
  client: ServiceClient;
  projects: readonly Project[];
  /** The project the form starts with; else the default project; else none. */
  presetProjectId: string | null;
  defaultProjectId: string | null;
  onLogged(issue: { id: string; projectId: string | null }): void;
  onCancel(): void;
}

interface Pending {
  key: number;
  name: string;
  type: string;
  size: number;
  file: File;
}

export function IssueLogForm({
  orgId,
  client,
  projects,
  presetProjectId,
  defaultProjectId,
  onLogged,
  onCancel,
}: IssueLogFormProps) {
  const queryClient = useQueryClient();
  const [title, setTitle] = useState('');
  const [projectId, setProjectId] = useState<string | null>(
    presetProjectId ?? defaultProjectId ?? null,
  );
  const [type, setType] = useState<IssueType>('TECHNICAL');
  const [severity, setSeverity] = useState<IssueSeverity>('MEDIUM');
  const [details, setDetails] = useState('');
  const [pending, setPending] = useState<Pending[]>([]);
  const [pasteMessage, setPasteMessage] = useState<string | null>(null);
  const [error, setError] = useState<string | null>(null);
  const [busy, setBusy] = useState(false);
  const titleField = useRef<HTMLInputElement>(null);
  const busyRef = useRef(false);
  const nextKey = useRef(0);
  // What this form already created: the issue, and the images attached to it.
  const created = useRef<{ id: string; projectId: string | null } | null>(null);
  const attached = useRef(new Set<number>());

  useEffect(() => titleField.current?.focus(), []);

  const onPaste = (event: ClipboardEvent<HTMLTextAreaElement>) => {
    const plan = planPaste(pastedFiles(event.clipboardData), new Date(now()));
    if (plan.uploads.length === 0 && plan.tooLarge.length === 0) return;
    event.preventDefault();
    setPasteMessage(tooLargeMessage(plan.tooLarge));
    setPending((list) => [
      ...list,
      ...plan.uploads.map(({ file, name }) => ({
        key: nextKey.current++,
        name,
        type: file.type,
        size: file.size,
        file,
      })),
    ]);
  };

  const submit = async () => {
    if (title.trim() === '' || busyRef.current) return;
    busyRef.current = true;
    setError(null);
    setBusy(true);
    try {
      if (!created.current) {
        try {
          const issue: Issue = await client.logIssue({
            title: title.trim(),
            type,
            severity,
            ...(projectId ? { projectId } : {}),
            ...(details.trim() !== '' ? { description: details.trim() } : {}),
          });
          created.current = { id: issue.id, projectId: issue.projectId ?? projectId ?? null };
          track('issue_logged');
        } catch (err) {
          setError(failureMessage(err, 'log the issue'));
          return;
        }
      }
      const issue = created.current;
      const failed: string[] = [];
      for (const image of pending) {
        if (attached.current.has(image.key)) continue;
        try {
          await client.uploadIssueAttachment(issue.id, {
            fileName: image.name,
            mimeType: image.type,
            bytes: await bytesOf(image.file),
          });
          attached.current.add(image.key);
        } catch {
          failed.push(image.name);
        }
      }
      void queryClient.invalidateQueries({ queryKey: keys.allIssues(orgId) });
      if (failed.length > 0) {
        setError(partialLogMessage(failed));
        return;
      }
      onLogged(issue);
    } finally {
      busyRef.current = false;
      setBusy(false);
    }
  };

  return (
    <article className="issue-log" aria-label="Log an issue">
      <DetailHeader heading="Log an issue" onBack={onCancel} />
      <form
        className="detail-body issue-log-form"
        onSubmit={(event) => {
          event.preventDefault();
          void submit();
        }}
      >
        <input
          ref={titleField}
          className="detail-title"
          aria-label="Issue title"
          placeholder="What's the problem?"
          value={title}
          onChange={(event) => setTitle(event.target.value)}
        />
        <div className="issue-log-field">
          <span className="detail-label" aria-hidden="true">
            Project
          </span>
          <ProjectChooser
            projects={pickableProjects(projects, projectId)}
            value={projectId}
            onChange={setProjectId}
            allowNone
            sentinelLabel="General (no project)"
            placeholder="General (no project)"
            label="Project"
          />
        </div>
        <div className="issue-log-pair">
          <label className="issue-log-field">
            <span className="detail-label">Type</span>
            <select
              className="type-select"
              value={type}
              onChange={(event) => setType(IssueTypes.parse(event.target.value))}
            >
              {IssueTypes.values.map((t) => (
                <option key={t} value={t}>
                  {IssueTypes.labels[t]}
                </option>
              ))}
            </select>
          </label>
          <label className="issue-log-field">
            <span className="detail-label">Severity</span>
            <select
              className="type-select"
              value={severity}
              onChange={(event) => setSeverity(IssueSeverities.parse(event.target.value))}
            >
              {IssueSeverities.values.map((s) => (
                <option key={s} value={s}>
                  {IssueSeverities.labels[s]}
                </option>
              ))}
            </select>
          </label>
        </div>
        <label className="issue-log-field">
          <span className="detail-label">Details (optional)</span>
          <textarea
            className="detail-description"
            rows={4}
            placeholder="What happened, steps to reproduce, impact… or paste a screenshot"
            value={details}
            onChange={(event) => setDetails(event.target.value)}
            onPaste={onPaste}
          />
        </label>
        {pending.length > 0 ? (
          <section className="issue-pending" aria-label="Pasted, will attach on save">
            <h3 className="section-label">
              Pasted, will attach on save{' '}
              <span className="attachments-count">{pending.length}</span>
            </h3>
            <ul className="issue-pending-list">
              {pending.map((image) => (
                <li key={image.key} className="issue-pending-row">
                  <span className="issue-pending-name">{image.name}</span>
                  <span className="issue-pending-size">{pendingSize(image.size)}</span>
                  {attached.current.has(image.key) ? null : (
                    <IconButton
                      label={`Remove ${image.name}`}
                      tooltip="Remove"
                      icon={CloseIcon}
                      size="small"
                      disabled={busy}
                      onClick={() => setPending((list) => list.filter((p) => p.key !== image.key))}
                    />
                  )}
                </li>
              ))}
            </ul>
          </section>
        ) : null}
        {pasteMessage ? <p className="detail-note">{pasteMessage}</p> : null}
        {error ? (
          <p className="detail-error" role="alert">
            {error}
          </p>
        ) : null}
        <div className="issue-log-actions">
          <button type="button" className="button-secondary" disabled={busy} onClick={onCancel}>
            Cancel
          </button>
          <button type="submit" className="button-primary" disabled={busy || title.trim() === ''}>
            {busy ? 'Logging…' : 'Log issue'}
          </button>
        </div>
      </form>
    </article>
  );
}
