import { describe, expect, it } from 'vitest';
import {
  emptySeenSet,
  evaluateNewItems,
  inboxCountText,
  markedAllRead,
  markedOneRead,
  notificationKind,
  notificationTarget,
  planOpenNotification,
  unreadBadgeText,
  type SeenSet,
} from './companionFeed';
import { normalizeCompanionNotification, type CompanionNotification } from './records';

const note = (id: string, extra: Record<string, unknown> = {}): CompanionNotification =>
  normalizeCompanionNotification({
    id,
    type: 'GENERAL',
    title: `Note ${id}`,
    read: false,
    createdAt: '2026-05-10T10:00:00Z',
    ...extra,
  });

describe('kinds, targets and badge', () => {
  it.each([
    [{ kind: 'mention', type: 'TASK_OVERDUE' }, 'mention'],
    [{ kind: 'comment', type: 'TASK_ASSIGNED' }, 'comment'],
    [{ kind: 'reaction', type: 'TASK_OVERDUE' }, 'overdue'],
    [{ type: 'TASK_ASSIGNED' }, 'assigned'],
    [{ type: 'SOMETHING_NEW' }, 'other'],
  ])('%j is a %s', (fields, want) => {
    expect(notificationKind(note('n', fields))).toBe(want);
  });

  it.each([
    [
      { taskId: 't', projectId: 'p', issueId: 'i' },
      { kind: 'task', taskId: 't', projectId: 'p' },
    ],
    [
      { taskId: 't', issueId: 'i' },
      { kind: 'issue', issueId: 'i', projectId: null },
    ],
    [
      { issueId: 'i', projectId: 'p' },
      { kind: 'issue', issueId: 'i', projectId: 'p' },
    ],
    [{ taskId: 't' }, { kind: 'none' }],
    [{ projectId: 'p' }, { kind: 'project', projectId: 'p' }],
    [{}, { kind: 'none' }],
  ])('target of %j', (ids, want) => {
    expect(notificationTarget(note('n', ids))).toEqual(want);
  });

  it.each([
    [0, false, '', 'All read'],
    [-1, true, '', 'All read'],
    [12, false, '12', '12 unread'],
    [99, true, '99+', '99+ unread'],
  ])('%i unread, capped %s', (n, capped, badge, header) => {
    expect(unreadBadgeText(n, capped)).toBe(badge);
    expect(inboxCountText(n, capped)).toBe(header);
  });
});

describe('marking read in the cache', () => {
  const feed = {
    notifications: [note('a'), note('b', { read: true }), note('c')],
    unread: 2,
    unreadCapped: true,
  };

  it('marks all read and clears the cap', () => {
    const next = markedAllRead(feed)!;
    expect(next.notifications.every((n) => n.read)).toBe(true);
    expect(next).toMatchObject({ unread: 0, unreadCapped: false });
    expect(markedAllRead({ ...feed, unread: 0 })).toBeNull();
    expect(markedAllRead(undefined)).toBeNull();
  });

  it('marks one read, lowering the count but not below 0', () => {
    const next = markedOneRead(feed, 'c')!;
    expect(next.notifications.map((n) => n.read)).toEqual([false, true, true]);
    expect(next.unread).toBe(1);
    expect(next.unreadCapped).toBe(true);
    expect(markedOneRead({ ...feed, unread: 0 }, 'a')!.unread).toBe(0);
    expect(markedOneRead(feed, 'b')).toBeNull();
  });
});

describe('new-item notifications', () => {
  /** Feeds the lists through evaluations in turn; returns the messages. */
  function run(polls: CompanionNotification[][], quietAt: number[] = []) {
    let seen: SeenSet = emptySeenSet();
    return polls.map((list, i) => {
      const result = evaluateNewItems(list, seen, quietAt.includes(i));
      seen = result.seen;
      return result.message;
    });
  }
  const five = ['1', '2', '3', '4', '5'].map((id) => note(id));

  it('never announces what was unread at start-up; a sixth item is announced by its title', () => {
    const sixth = note('6', {
      title: 'Ada mentioned you',
      body: 'On "Ship it"',
      taskId: 't6',
      projectId: 'p1',
    });
    expect(run([five, five, [sixth, ...five]])).toEqual([
      null,
      null,
      {
        title: 'Ada mentioned you',
        body: 'On "Ship it"',
        // A click leads where a click on its inbox row does.
        target: { open: 'inbox-item', id: '6', taskId: 't6', projectId: 'p1' },
      },
    ]);
  });

  it('gathers several new items into one', () => {
    const three = ['x', 'y', 'z'].map((id) => note(id));
    expect(run([five, [...three, ...five]])[1]).toEqual({
      title: '3 new updates',
      body: 'Mentions, comments and assignments on your work.',
      target: { open: 'inbox' },
    });
  });

  it('falls back to "New activity" and an empty body', () => {
    expect(run([[], [note('x', { title: '', body: null })]])[1]).toEqual({
      title: 'New activity',
      body: '',
      target: { open: 'inbox-item', id: 'x' },
    });
  });

  it('never announces an item that arrived in quiet hours, also later', () => {
    const late = note('late');
    expect(run([five, [late, ...five], [late, ...five]], [1])).toEqual([null, null, null]);
  });

  it('announces an item again only once it was read and became unread anew', () => {
    const a = note('a');
    expect(run([[], [a], [{ ...a, read: true }], [a]]).map((m) => m?.title ?? null)).toEqual([
      null,
      'Note a',
      null,
      'Note a',
    ]);
  });
});

describe('opening a notification', () => {
  const known = new Map([['t1', { project: { id: 'p9' } }]]);
  const plan = (fields: Record<string, unknown>, listed: string[] = ['p1']) =>
    planOpenNotification(
      note('n', fields),
      (id) => known.get(id),
      (id) => listed.includes(id),
    );

  it.each([
    [
      { issueId: 'i', taskId: 't1' },
      { kind: 'issue', issueId: 'i' },
    ],
    [{ taskId: 't1' }, { kind: 'known-task', taskId: 't1', projectId: 'p9' }],
    [
      { taskId: 't2', projectId: 'p1' },
      { kind: 'lookup-task', taskId: 't2', projectId: 'p1' },
    ],
    // A task the window does not know, without a project: no lookup.
    [{ taskId: 't2' }, { kind: 'web', projectId: null }],
    [{ projectId: 'p1' }, { kind: 'project', projectId: 'p1' }],
    [{ projectId: 'p2' }, { kind: 'web', projectId: 'p2' }],
    [{}, { kind: 'web', projectId: null }],
  ])('%j', (fields, want) => expect(plan(fields)).toEqual(want));
});
