// The ideas tab's list: one-line capture (private until shared), the scope, the stored status
// filter, and the rows that open an idea.

import { useQueryClient } from '@tanstack/react-query';
import { useRef, useState, type KeyboardEvent } from 'react';
import { IDEAS_IN_PLAY, IdeaStatuses, type IdeaStatus } from '../../core/enums';
import { applyStatusFilter, ensureStatusVisible, tallyStatuses } from '../../core/filters';
import {
  captureFailureText,
  IDEA_SCOPES,
  ideaRowParts,
  ideasEmptyText,
  type IdeaScope,
} from '../../core/ideas';
import { countChip } from '../../core/issues';
import { keys } from '../../core/queryKeys';
import type { Idea } from '../../core/records';
import type { ServiceClient } from '../../core/serviceClient';
import { failureMessage } from '../../core/serviceError';
import { track } from '../../core/track';
import { StatusFilterMenu } from '../../shared/StatusFilterMenu';
import { useIdeaList } from '../../state/ideaQueries';
import './ideas.css';

export interface IdeasViewProps {
  orgId: string;
  client: ServiceClient;
  statusFilter: readonly string[];
  storeStatusFilter(selected: IdeaStatus[]): void;
  hasHardwareKeyboard: boolean;
  /** The promotion notice, when one is showing. */
  notice: string | null;
  onDismissNotice(): void;
  onOpen(idea: Idea): void;
}

const NO_IDEAS: Idea[] = [];

export function IdeasView({
  orgId,
  client,
  statusFilter,
  storeStatusFilter,
  hasHardwareKeyboard,
  notice,
  onDismissNotice,
  onOpen,
}: IdeasViewProps) {
  const queryClient = useQueryClient();
  const [scope, setScope] = useState<IdeaScope>('all');
  const [text, setText] = useState('');
  const [saving, setSaving] = useState(false);
  const [error, setError] = useState<string | null>(null);
  const savingRef = useRef(false);

  const query = useIdeaList(orgId, scope, client);
  const ideas = query.data ?? NO_IDEAS;
  const shown = applyStatusFilter(ideas, statusFilter, IdeaStatuses, (i) => i.status);
  const counts = tallyStatuses(ideas, (i) => i.status);

  const capture = async () => {
    const title = text.trim();
    if (title === '' || savingRef.current) return;
    savingRef.current = true;
    setSaving(true);
    setError(null);
    try {
      const idea = await client.createIdea({ title });
      track('idea_captured', { from: 'ideas_tab' });
      if (statusFilter.length > 0 && !statusFilter.includes(idea.status)) {
        storeStatusFilter(
          ensureStatusVisible(statusFilter as IdeaStatus[], idea.status, IdeaStatuses),
        );
      }
      void queryClient.invalidateQueries({ queryKey: keys.allIdeas(orgId) });
      setText('');
    } catch (err) {
      setError(captureFailureText(err));
    } finally {
      savingRef.current = false;
      setSaving(false);
    }
  };

  const onKeyDown = (event: KeyboardEvent<HTMLInputElement>) => {
    if (event.key === 'Enter') {
      event.preventDefault();
      void capture();
    } else if (event.key === 'Escape') {
      setText('');
      setError(null);
    }
  };

  return (
    <div className="ideas-view">
      {notice ? (
        <div className="ideas-notice" role="status">
          <span>{notice}</span>
          <button
            type="button"
            className="button-secondary button-small"
            aria-label="Dismiss"
            onClick={onDismissNotice}
          >
            OK
          </button>
        </div>
      ) : null}
      <div className="ideas-capture">
        <input
          className="ideas-capture-field"
          aria-label="Capture an idea"
          placeholder={
            hasHardwareKeyboard ? 'Capture an idea, then press Enter' : 'Capture an idea'
          }
          value={text}
          onChange={(event) => {
            setText(event.target.value);
            setError(null);
          }}
          onKeyDown={onKeyDown}
        />
        <button
          type="button"
          className="button-primary ideas-capture-button"
          aria-label={saving ? 'Saving idea' : 'Save as an idea'}
          title="Save as an idea. Private to you, no project needed"
          disabled={saving || text.trim() === ''}
          onClick={() => void capture()}
        >
          <span aria-hidden="true">{saving ? '…' : '💡'}</span>
        </button>
      </div>
      {error ? (
        <p className="ideas-error" role="alert">
          {error}
        </p>
      ) : null}
      <p className="ideas-private">🔒 Ideas you capture are private to you until you share them.</p>
      <div className="ideas-filters">
        <div className="ideas-scopes" role="group" aria-label="Scope">
          {IDEA_SCOPES.map(([value, label]) => (
            <button
              key={value}
              type="button"
              className="toggle-button"
              aria-pressed={scope === value}
              onClick={() => setScope(value)}
            >
              {label}
            </button>
          ))}
        </div>
        <StatusFilterMenu
          statuses={IdeaStatuses}
          selected={statusFilter}
          onChange={storeStatusFilter}
          counts={counts}
          label="Filter ideas by status"
          reset={{
            label: 'Reset to ideas in play',
            run: () => storeStatusFilter([...IDEAS_IN_PLAY]),
          }}
          compact
        />
      </div>
      <h2 className="ideas-heading">
        Ideas <span className="chip">{countChip(shown.length, ideas.length)}</span>
      </h2>
      {query.isPending ? (
        <p className="ideas-note">Loading…</p>
      ) : query.isError ? (
        <p className="ideas-note" role="alert">
          {failureMessage(query.error, 'load your ideas')}
        </p>
      ) : shown.length === 0 ? (
        <p className="ideas-note">{ideasEmptyText(ideas.length - shown.length)}</p>
      ) : (
        <ul className="idea-list">
          {shown.map((idea) => {
            const parts = ideaRowParts(idea);
            return (
              <li key={idea.id}>
                <button type="button" className="idea-row" onClick={() => onOpen(idea)}>
                  <span aria-hidden="true">💡</span>
                  <span className="idea-row-main">
                    <span className="idea-row-title">{idea.title}</span>
                    <span className="idea-row-meta">
                      <span className={`chip idea-status idea-status-${idea.status.toLowerCase()}`}>
                        {parts.status}
                      </span>
                      {parts.rest.map((part) => (
                        <span key={part}>{part}</span>
                      ))}
                    </span>
                  </span>
                </button>
              </li>
            );
          })}
        </ul>
      )}
    </div>
  );
}
