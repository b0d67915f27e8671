// Where a click on a desktop notification leads. The target travels to the shell as text with
// the notification and comes back with the click, so it is parsed as untrusted input.

import type { CompanionNotification } from './records';

export type NotificationTarget =
  /** One inbox item: opened as a click on its inbox row opens it. */
  | {
      open: 'inbox-item';
      id: string;
      taskId?: string;
      projectId?: string;
      issueId?: string;
    }
  /** Several new inbox items: the inbox. */
  | { open: 'inbox' }
  /** Blocked delegated work: the agents view. */
  | { open: 'agents' }
  /** The daily reminder: My tasks. */
  | { open: 'my-tasks' };

/** The target of a notification about new inbox items. */
export function newItemsTarget(fresh: readonly CompanionNotification[]): NotificationTarget {
  const [n] = fresh;
  if (fresh.length !== 1 || !n) return { open: 'inbox' };
  const target: NotificationTarget = { open: 'inbox-item', id: n.id };
  if (n.taskId) target.taskId = n.taskId;
  if (n.projectId) target.projectId = n.projectId;
  if (n.issueId) target.issueId = n.issueId;
  return target;
}

export const targetText = (target: NotificationTarget): string => JSON.stringify(target);

const optionalId = (value: unknown): string | undefined | null =>
  value === undefined ? undefined : typeof value === 'string' && value !== '' ? value : null;

/** The target a click brought back, or null when it is not one of ours. */
export function parseTarget(payload: unknown): NotificationTarget | null {
  const text =
    typeof payload === 'object' && payload !== null
      ? (payload as { target?: unknown }).target
      : undefined;
  if (typeof text !== 'string') return null;
  let value: unknown;
  try {
    value = JSON.parse(text);
  } catch {
    return null;
  }
  if (typeof value !== 'object' || value === null) return null;
  const v = value as Record<string, unknown>;
  switch (v.open) {
    case 'inbox':
    case 'agents':
    case 'my-tasks':
      return { open: v.open };
    case 'inbox-item': {
      if (typeof v.id !== 'string' || v.id === '') return null;
      const target: NotificationTarget = { open: 'inbox-item', id: v.id };
      for (const key of ['taskId', 'projectId', 'issueId'] as const) {
        const id = optionalId(v[key]);
        if (id === null) return null;
        if (id !== undefined) target[key] = id;
      }
      return target;
    }
    default:
      return null;
  }
}

/**
 * The inbox item a target names: the feed's own record when the feed still holds it, else one
 * made from what the target carries (already read, so opening it marks nothing).
 */
export function targetNotification(
  target: Extract<NotificationTarget, { open: 'inbox-item' }>,
  feed: readonly CompanionNotification[],
): CompanionNotification {
  const known = feed.find((n) => n.id === target.id);
  if (known) return known;
  return {
    id: target.id,
    type: '',
    title: '',
    body: null,
    read: true,
    createdAt: '',
    kind: null,
    taskId: target.taskId ?? null,
    issueId: target.issueId ?? null,
    projectId: target.projectId ?? null,
    projectName: null,
  };
}
