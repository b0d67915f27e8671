// Rules of the companion-notification feed: kinds and labels, where a notification leads, the
// unread badge, the cache updates of marking read, and which new items to announce.

import type { DesktopMessage } from './desktopNotifications';
import type { CompanionNotification } from './records';
import { newItemsTarget } from './notificationTarget';
import type { CompanionNotificationList } from './serviceClient';

export type NotificationKind = 'mention' | 'comment' | 'overdue' | 'assigned' | 'other';

export const NOTIFICATION_KIND_LABELS: Readonly<Record<NotificationKind, string>> = {
  mention: 'Mention',
  comment: 'Comment',
  overdue: 'Overdue',
  assigned: 'Assigned',
  other: 'Update',
};

export function notificationKind(
  n: Pick<CompanionNotification, 'kind' | 'type'>,
): NotificationKind {
  if (n.kind === 'mention') return 'mention';
  if (n.kind === 'comment') return 'comment';
  if (n.type === 'TASK_OVERDUE') return 'overdue';
  if (n.type === 'TASK_ASSIGNED') return 'assigned';
  return 'other';
}

export type NotificationTarget =
  | { kind: 'task'; taskId: string; projectId: string }
  | { kind: 'issue'; issueId: string; projectId: string | null }
  | { kind: 'project'; projectId: string }
  | { kind: 'none' };

export function notificationTarget(
  n: Pick<CompanionNotification, 'taskId' | 'issueId' | 'projectId'>,
): NotificationTarget {
  if (n.taskId && n.projectId) return { kind: 'task', taskId: n.taskId, projectId: n.projectId };
  if (n.issueId) return { kind: 'issue', issueId: n.issueId, projectId: n.projectId || null };
  if (n.projectId) return { kind: 'project', projectId: n.projectId };
  return { kind: 'none' };
}

export function unreadBadgeText(unread: number, capped: boolean): string {
  if (unread <= 0) return '';
  return capped ? `${unread}+` : String(unread);
}

/** The inbox header's count: "12 unread", "99+ unread", or "All read". */
export function inboxCountText(unread: number, capped: boolean): string {
  return unread > 0 ? `${unreadBadgeText(unread, capped)} unread` : 'All read';
}

/** The cached feed after "Mark all read", or null when there is nothing to change. */
export function markedAllRead(
  feed: CompanionNotificationList | undefined,
): CompanionNotificationList | null {
  if (!feed || feed.unread === 0) return null;
  return {
    notifications: feed.notifications.map((n) => (n.read ? n : { ...n, read: true })),
    unread: 0,
    unreadCapped: false,
  };
}

/** The cached feed with one item read, or null when it is already read or not cached. */
export function markedOneRead(
  feed: CompanionNotificationList | undefined,
  id: string,
): CompanionNotificationList | null {
  if (!feed || !feed.notifications.some((n) => n.id === id && !n.read)) return null;
  return {
    ...feed,
    notifications: feed.notifications.map((n) => (n.id === id ? { ...n, read: true } : n)),
    unread: Math.max(0, feed.unread - 1),
  };
}

/** The ids unread at the last evaluation; `primed` once the first evaluation has happened. */
export interface SeenSet {
  ids: ReadonlySet<string>;
  primed: boolean;
}

export const emptySeenSet = (): SeenSet => ({ ids: new Set(), primed: false });

export const NEW_ITEMS_BODY = 'Mentions, comments and assignments on your work.';

export function newItemsMessage(fresh: readonly CompanionNotification[]): DesktopMessage {
  const [n] = fresh;
  if (fresh.length === 1 && n) {
    return { title: n.title || 'New activity', body: n.body ?? '', target: newItemsTarget(fresh) };
  }
  return { title: `${fresh.length} new updates`, body: NEW_ITEMS_BODY, target: { open: 'inbox' } };
}

/**
 * One evaluation of a loaded feed: the seen set always advances; the message is null on the
 * first evaluation, with nothing new, or in quiet hours.
 */
export function evaluateNewItems(
  notifications: readonly CompanionNotification[],
  seen: SeenSet,
  quiet: boolean,
): { seen: SeenSet; message: DesktopMessage | null } {
  const unread = notifications.filter((n) => !n.read);
  const fresh = unread.filter((n) => !seen.ids.has(n.id));
  const next: SeenSet = { ids: new Set(unread.map((n) => n.id)), primed: true };
  if (!seen.primed || fresh.length === 0 || quiet) return { seen: next, message: null };
  return { seen: next, message: newItemsMessage(fresh) };
}

/** What opening a notification does, decided from what the main window knows. */
export type OpenPlan =
  | { kind: 'issue'; issueId: string }
  | { kind: 'known-task'; taskId: string; projectId: string }
  | { kind: 'lookup-task'; taskId: string; projectId: string }
  | { kind: 'project'; projectId: string }
  | { kind: 'web'; projectId: string | null };

/**
 * The first steps of opening a notification. `knownTask` finds a task the window already holds;
 * `isListedProject` tells whether a project is among the listed ones. A lookup that finds
 * nothing continues with `fallbackPlan`.
 */
export function planOpenNotification(
  n: Pick<CompanionNotification, 'taskId' | 'issueId' | 'projectId'>,
  knownTask: (taskId: string) => { project: { id: string } } | undefined,
  isListedProject: (projectId: string) => boolean,
): OpenPlan {
  const target = notificationTarget(n);
  if (target.kind === 'issue') return { kind: 'issue', issueId: target.issueId };
  if (n.taskId) {
    const known = knownTask(n.taskId);
    if (known) return { kind: 'known-task', taskId: n.taskId, projectId: known.project.id };
    if (n.projectId) return { kind: 'lookup-task', taskId: n.taskId, projectId: n.projectId };
  }
  return fallbackPlan(n, isListedProject);
}

/** The steps after the task rules: a listed project in the app, else the web app. */
export function fallbackPlan(
  n: Pick<CompanionNotification, 'projectId'>,
  isListedProject: (projectId: string) => boolean,
): OpenPlan {
  if (n.projectId && isListedProject(n.projectId))
    return { kind: 'project', projectId: n.projectId };
  return { kind: 'web', projectId: n.projectId || null };
}
