// The feedback form: a bug report or idea for the makers of the app, not for the workspace.
// Validation shows once the user has tried to send.

import { useId, useRef, useEffect, useState } from 'react';
import {
  DESCRIPTION_MAX,
  FEEDBACK_TYPES,
  TITLE_MAX,
  isValidFeedback,
  validateFeedback,
  type FeedbackDraft,
  type FeedbackType,
} from '../../core/feedback';
import './feedback.css';

export interface FeedbackFormProps {
  busy: boolean;
  sent: boolean;
  error: string | null;
  onSubmit(draft: FeedbackDraft): void;
  onClose(): void;
}

export function FeedbackForm({ busy, sent, error, onSubmit, onClose }: FeedbackFormProps) {
  const [type, setType] = useState<FeedbackType>('BUG');
  const [title, setTitle] = useState('');
  const [description, setDescription] = useState('');
  const [attempted, setAttempted] = useState(false);
  const titleInput = useRef<HTMLInputElement>(null);
  const ids = {
    type: useId(),
    title: useId(),
    details: useId(),
    titleErr: useId(),
    detailsErr: useId(),
  };

  useEffect(() => {
    if (!sent) titleInput.current?.focus();
  }, [sent]);

  const problems = validateFeedback(title, description);
  const shown = attempted ? problems : { title: null, description: null };

  const send = (event: React.FormEvent) => {
    event.preventDefault();
    setAttempted(true);
    if (!isValidFeedback(problems) || busy) return;
    onSubmit({ type, title: title.trim(), description: description.trim() });
  };

  return (
    <div className="feedback-view">
      <header className="page-header">
        <button type="button" className="page-back" onClick={onClose}>
          <span aria-hidden="true">‹</span> Back
        </button>
        <h1>Send feedback</h1>
      </header>
      <div className="feedback-body">
        {sent ? (
          <div className="feedback-sent" role="status">
            <div className="feedback-check" aria-hidden="true">
              ✓
            </div>
            <p className="feedback-sent-title">Thanks, that reached us.</p>
            <p className="feedback-sent-text">
              A real person reads these. We may not reply to every one, but every one is read.
            </p>
            <button type="button" className="button-primary" onClick={onClose}>
              Done
            </button>
          </div>
        ) : (
          <form className="feedback-form" onSubmit={send} noValidate>
            <p className="feedback-note">
              This goes to the Brevora team, not to your workspace. To raise something with your own
              team, log an issue instead.
            </p>
            <label className="feedback-field" htmlFor={ids.type}>
              <span className="feedback-label">What kind of feedback?</span>
              <select
                id={ids.type}
                aria-label="Feedback type"
                className="select-input"
                value={type}
                onChange={(event) => setType(event.target.value as FeedbackType)}
              >
                {FEEDBACK_TYPES.map((t) => (
                  <option key={t.value} value={t.value}>
                    {t.label}
                  </option>
                ))}
              </select>
            </label>
            <div className="feedback-field">
              <label className="feedback-label" htmlFor={ids.title}>
                Title
              </label>
              <input
                ref={titleInput}
                id={ids.title}
                type="text"
                aria-label="Feedback title"
                placeholder="Sum it up in a few words"
                maxLength={TITLE_MAX}
                value={title}
                aria-invalid={shown.title !== null}
                aria-describedby={shown.title ? ids.titleErr : undefined}
                onChange={(event) => setTitle(event.target.value)}
              />
              {shown.title ? (
                <p className="feedback-problem" id={ids.titleErr}>
                  {shown.title}
                </p>
              ) : null}
            </div>
            <div className="feedback-field">
              <label className="feedback-label" htmlFor={ids.details}>
                Details
              </label>
              <textarea
                id={ids.details}
                aria-label="Feedback details"
                rows={5}
                placeholder="What happened, what you expected, and what you were trying to do"
                maxLength={DESCRIPTION_MAX}
                value={description}
                aria-invalid={shown.description !== null}
                aria-describedby={shown.description ? ids.detailsErr : undefined}
                onChange={(event) => setDescription(event.target.value)}
              />
              {shown.description ? (
                <p className="feedback-problem" id={ids.detailsErr}>
                  {shown.description}
                </p>
              ) : null}
            </div>
            {error ? (
              <p className="feedback-error" role="alert">
                {error}
              </p>
            ) : null}
            <div className="feedback-actions">
              <button type="button" className="button-secondary" disabled={busy} onClick={onClose}>
                Cancel
              </button>
              <button type="submit" className="button-primary" disabled={busy}>
                {busy ? 'Sending…' : 'Send feedback'}
              </button>
            </div>
          </form>
        )}
      </div>
    </div>
  );
}
