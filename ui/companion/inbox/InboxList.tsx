// The inbox's list: one row per companion notification in feed order, unread ones marked.
// Clicking a row is the window's business (mark read, then open its target).

import { NOTIFICATION_KIND_LABELS, notificationKind } from '../../core/companionFeed';
import type { CompanionNotification } from '../../core/records';
import { BellIcon } from '../../shared/lineIcons';
import { RelativeDate } from '../../shared/RelativeDate';
import './inbox.css';

export interface InboxListProps {
  notifications: readonly CompanionNotification[];
  loading: boolean;
  /** The sentence shown when the feed failed, else null. */
  errorText: string | null;
  onOpen(notification: CompanionNotification): void;
}

export function InboxList({ notifications, loading, errorText, onOpen }: InboxListProps) {
  if (loading) return <p className="inbox-message">Loading…</p>;
  if (errorText !== null) {
    return (
      <p className="inbox-message inbox-error" role="alert">
        {errorText}
      </p>
    );
  }
  if (notifications.length === 0) {
    return (
      <div className="inbox-empty">
        <BellIcon />
        <p>No mentions, comments or assignments yet.</p>
      </div>
    );
  }
  return (
    <ul className="inbox-rows" aria-label="Notifications">
      {notifications.map((n) => (
        <li key={n.id}>
          <InboxRow notification={n} onOpen={onOpen} />
        </li>
      ))}
    </ul>
  );
}

function InboxRow({
  notification: n,
  onOpen,
}: {
  notification: CompanionNotification;
  onOpen(notification: CompanionNotification): void;
}) {
  const kind = notificationKind(n);
  return (
    <button
      type="button"
      className={n.read ? 'inbox-row' : 'inbox-row inbox-row-unread'}
      onClick={() => onOpen(n)}
    >
      <span className="inbox-dot-slot">
        {n.read ? null : (
          <span className="inbox-dot">
            <span className="inbox-unread-text">Unread</span>
          </span>
        )}
      </span>
      <span className="inbox-row-main">
        <span className="inbox-row-top">
          <span className={`inbox-pill inbox-pill-${kind}`}>{NOTIFICATION_KIND_LABELS[kind]}</span>
          <span className="inbox-title">{n.title}</span>
        </span>
        {n.body ? <span className="inbox-body">{n.body}</span> : null}
        <span className="inbox-meta">
          {n.projectName ? (
            <>
              <span className="inbox-project" title={n.projectName}>
                {n.projectName}
              </span>
              <span aria-hidden="true">·</span>
            </>
          ) : null}
          <RelativeDate at={n.createdAt} />
        </span>
      </span>
    </button>
  );
}
