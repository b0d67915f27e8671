// The comments of a task or an issue, newest first, and the composer: @-mentions of the
// project's members, an AI-drafted reply on agent tasks, Ctrl/Cmd+Enter to post.

import { useId, useLayoutEffect, useRef, useState, type KeyboardEvent } from 'react';
import {
  composerHint,
  DRAFT_TOOLTIP,
  draftLimitNote,
  findMention,
  insertMention,
  isMentionableName,
  moveHighlight,
  NO_ALERT_TOOLTIP,
  suggestMembers,
  threadOrder,
  withDraft,
  type MentionInProgress,
} from '../../core/commentComposer';
import type { Comment, Person } from '../../core/records';
import { normalizeFailure } from '../../core/serviceError';
import { PersonAvatar } from '../../shared/Avatar';
import { RelativeDate } from '../../shared/RelativeDate';
import './comments.css';

export interface DraftResult {
  draft: string;
  remainingToday: number | null;
}

export interface CommentThreadProps {
  comments: readonly Comment[];
  loading: boolean;
  readOnly: boolean;
  /** Receives the trimmed text. */
  onPost(content: string): Promise<unknown>;
  members: readonly Person[];
  /** Only on agent tasks. */
  onDraft?(): Promise<DraftResult | null>;
  /** Told once when a comment holding an inserted draft is posted. */
  onDraftUsed?(): void;
  /** Shows keyboard hints (true on the desktop). */
  showHints?: boolean;
}

export const POST_FAILED = 'Could not post that comment.';
export const DRAFT_FAILED = 'Could not draft a reply.';

const messageOf = (err: unknown, fallback: string) => normalizeFailure(err).message ?? fallback;

export function CommentThread({
  comments,
  loading,
  readOnly,
  onPost,
  members,
  onDraft,
  onDraftUsed,
  showHints = true,
}: CommentThreadProps) {
  return (
    <div className="comment-thread">
      {loading && comments.length === 0 ? (
        <p className="comments-empty">Loading…</p>
      ) : comments.length === 0 ? (
        <p className="comments-empty">No comments yet.</p>
      ) : (
        <ol className="comment-list">
          {threadOrder(comments).map((comment) => (
            <CommentItem key={comment.id} comment={comment} />
          ))}
        </ol>
      )}
      {readOnly ? null : (
        <Composer
          onPost={onPost}
          members={members}
          onDraft={onDraft}
          onDraftUsed={onDraftUsed}
          showHints={showHints}
        />
      )}
    </div>
  );
}

function CommentItem({ comment }: { comment: Comment }) {
  const { author } = comment;
  return (
    <li className="comment">
      <PersonAvatar
        name={author.name}
        picture={author.avatar}
        size={20}
        agent={author.isAgentPersona}
      />
      <div className="comment-body">
        <div className="comment-head">
          <span className="comment-author">{author.name || 'Someone'}</span>
          {author.isAgentPersona ? (
            <span className="mark mark-agent" title="An agent">
              agent
            </span>
          ) : null}
          <RelativeDate at={comment.createdAt} className="comment-time" />
        </div>
        <p className="comment-content">{comment.content}</p>
      </div>
    </li>
  );
}

interface ComposerProps {
  onPost(content: string): Promise<unknown>;
  members: readonly Person[];
  onDraft?(): Promise<DraftResult | null>;
  onDraftUsed?(): void;
  showHints: boolean;
}

function Composer({ onPost, members, onDraft, onDraftUsed, showHints }: ComposerProps) {
  const [text, setText] = useState('');
  const [posting, setPosting] = useState(false);
  const [error, setError] = useState<string | null>(null);
  const [mention, setMention] = useState<MentionInProgress | null>(null);
  const [highlight, setHighlight] = useState(0);
  const [drafting, setDrafting] = useState(false);
  const [limitNote, setLimitNote] = useState<string | null>(null);
  const [holdsDraft, setHoldsDraft] = useState(false);
  const field = useRef<HTMLTextAreaElement>(null);
  const postingRef = useRef(false);
  const draftingRef = useRef(false);
  const pendingCaret = useRef<number | null>(null);
  const listId = useId();

  const suggestions = mention ? suggestMembers(mention.query, members) : [];
  const showSuggestions = mention !== null && suggestions.length > 0;
  const active = showSuggestions ? Math.min(highlight, suggestions.length - 1) : -1;

  const track = (value: string, caret: number) => {
    const next = members.length > 0 ? findMention(value, caret) : null;
    if (next?.at !== mention?.at) setHighlight(0);
    setMention(next);
  };

  const trackCaret = () => {
    const el = field.current;
    if (el) track(el.value, el.selectionStart ?? el.value.length);
  };

  const choose = (person: Person) => {
    const el = field.current;
    if (!el || !mention) return;
    const caret = el.selectionStart ?? text.length;
    const next = insertMention(text, mention, caret, person.name);
    pendingCaret.current = next.caret;
    setText(next.text);
    setMention(null);
  };

  // The caret goes after the inserted name once the new text is in the field.
  useLayoutEffect(() => {
    const el = field.current;
    const caret = pendingCaret.current;
    if (!el || caret === null) return;
    pendingCaret.current = null;
    el.focus();
    el.setSelectionRange(caret, caret);
  }, [text]);

  const post = async () => {
    const content = text.trim();
    if (content === '' || postingRef.current) return;
    postingRef.current = true;
    setPosting(true);
    setError(null);
    try {
      await onPost(content);
      if (holdsDraft) {
        onDraftUsed?.();
        setHoldsDraft(false);
      }
      setText('');
      setMention(null);
    } catch (err) {
      setError(messageOf(err, POST_FAILED));
    } finally {
      postingRef.current = false;
      setPosting(false);
    }
  };

  const draft = async () => {
    if (!onDraft || draftingRef.current) return;
    draftingRef.current = true;
    setDrafting(true);
    setError(null);
    setLimitNote(null);
    try {
      const result = await onDraft();
      if (!result) return;
      setLimitNote(draftLimitNote(result.remainingToday));
      const body = result.draft.trim();
      if (body === '') return;
      setText((current) => withDraft(current, body));
      setHoldsDraft(true);
      field.current?.focus();
    } catch (err) {
      setError(messageOf(err, DRAFT_FAILED));
    } finally {
      draftingRef.current = false;
      setDrafting(false);
    }
  };

  const onKeyDown = (event: KeyboardEvent<HTMLTextAreaElement>) => {
    const mod = event.ctrlKey || event.metaKey;
    if (mod && event.key === 'Enter') {
      event.preventDefault();
      setMention(null);
      void post();
      return;
    }
    if (mod && event.shiftKey && (event.key === 'd' || event.key === 'D') && onDraft) {
      event.preventDefault();
      void draft();
      return;
    }
    if (!showSuggestions) return;
    if (event.key === 'ArrowDown' || event.key === 'ArrowUp') {
      event.preventDefault();
      setHighlight(moveHighlight(active, event.key === 'ArrowDown' ? 1 : -1, suggestions.length));
    } else if (event.key === 'Enter' || event.key === 'Tab') {
      event.preventDefault();
      choose(suggestions[active]!);
    } else if (event.key === 'Escape') {
      event.preventDefault();
      event.stopPropagation();
      setMention(null);
    }
  };

  const optionId = (index: number) => `${listId}-${index}`;
  return (
    <div className="composer">
      {showSuggestions ? (
        <ul className="mention-list" id={listId} role="listbox" aria-label="Mention someone">
          {suggestions.map((person, index) => (
            <li
              key={person.id}
              id={optionId(index)}
              role="option"
              aria-selected={index === active}
              className="mention-option"
              onMouseDown={(event) => {
                event.preventDefault();
                choose(person);
              }}
              onMouseEnter={() => setHighlight(index)}
            >
              <PersonAvatar name={person.name} size={20} agent={person.isAgentPersona} />
              <span className="mention-name">{person.name}</span>
              {person.isAgentPersona ? (
                <>
                  {' '}
                  <span className="mark mark-agent">agent</span>
                </>
              ) : null}
              {isMentionableName(person.name) ? null : (
                <>
                  {' '}
                  <span className="mark mark-warning" title={NO_ALERT_TOOLTIP}>
                    no alert
                  </span>
                </>
              )}
            </li>
          ))}
        </ul>
      ) : null}
      <textarea
        ref={field}
        className="composer-field"
        rows={2}
        placeholder="Add a comment…"
        aria-label="Add a comment"
        disabled={posting}
        value={text}
        aria-controls={showSuggestions ? listId : undefined}
        aria-activedescendant={showSuggestions ? optionId(active) : undefined}
        onChange={(event) => {
          setText(event.target.value);
          // Cleared by the user: whatever is typed next is their own comment, not the draft.
          if (event.target.value.trim() === '') setHoldsDraft(false);
          setError(null);
          track(event.target.value, event.target.selectionStart ?? event.target.value.length);
        }}
        onSelect={trackCaret}
        onBlur={() => setMention(null)}
        onKeyDown={onKeyDown}
      />
      {error ? (
        <p className="composer-error" role="alert">
          {error}
        </p>
      ) : limitNote ? (
        <p className="composer-note" role="status">
          {limitNote}
        </p>
      ) : null}
      <div className="composer-row">
        {showHints ? (
          <span className="composer-hint">{composerHint(members.length > 0)}</span>
        ) : (
          <span />
        )}
        <div className="composer-buttons">
          {onDraft ? (
            <button
              type="button"
              className="button-secondary button-small"
              title={DRAFT_TOOLTIP}
              disabled={drafting || posting}
              onClick={() => void draft()}
            >
              {drafting ? 'Drafting…' : 'Draft a reply'}
            </button>
          ) : null}
          <button
            type="button"
            className="button-primary button-small"
            disabled={text.trim() === '' || posting}
            onClick={() => void post()}
          >
            {posting ? 'Posting…' : 'Comment'}
          </button>
        </div>
      </div>
    </div>
  );
}
