import { describe, expect, it } from 'vitest';
import {
  newItemsTarget,
  parseTarget,
  targetNotification,
  targetText,
  type NotificationTarget,
} from './notificationTarget';
import { normalizeCompanionNotification } from './records';

const note = (id: string, extra: Record<string, unknown> = {}) =>
  normalizeCompanionNotification({
    id,
    type: 'TASK_ASSIGNED',
    title: `Note ${id}`,
    read: false,
    createdAt: '2026-05-10T10:00:00Z',
    ...extra,
  });

describe('where a notification click leads', () => {
  it.each<[string, Record<string, unknown>[], NotificationTarget]>([
    [
      'one task item',
      [{ taskId: 't', projectId: 'p' }],
      { open: 'inbox-item', id: 'a', taskId: 't', projectId: 'p' },
    ],
    ['one issue item', [{ issueId: 'i' }], { open: 'inbox-item', id: 'a', issueId: 'i' }],
    ['one item pointing nowhere', [{}], { open: 'inbox-item', id: 'a' }],
    ['several items', [{}, {}], { open: 'inbox' }],
  ])('%s', (_, extras, want) => {
    const fresh = extras.map((e, i) => note(i === 0 ? 'a' : `n${i}`, e));
    expect(newItemsTarget(fresh)).toEqual(want);
  });

  it('comes back from the shell as it went', () => {
    const targets: NotificationTarget[] = [
      { open: 'inbox-item', id: 'a', taskId: 't', projectId: 'p', issueId: 'i' },
      { open: 'inbox' },
      { open: 'agents' },
      { open: 'my-tasks' },
    ];
    for (const t of targets) expect(parseTarget({ target: targetText(t) })).toEqual(t);
  });

  it.each([
    ['no payload', undefined],
    ['no target', {}],
    ['a target that is not text', { target: { open: 'agents' } }],
    ['not JSON', { target: '{open' }],
    ['JSON that is not an object', { target: '"agents"' }],
    ['an unknown place', { target: '{"open":"settings"}' }],
    ['an item without an id', { target: '{"open":"inbox-item"}' }],
    ['an item with an empty id', { target: '{"open":"inbox-item","id":""}' }],
    ['an item with a mistyped task id', { target: '{"open":"inbox-item","id":"a","taskId":3}' }],
  ])('ignores %s', (_, payload) => {
    expect(parseTarget(payload)).toBeNull();
  });

  it("opens the feed's own record, else one made from the target, already read", () => {
    const feed = [note('a', { taskId: 't', projectId: 'p' })];
    expect(targetNotification({ open: 'inbox-item', id: 'a' }, feed)).toBe(feed[0]);
    expect(
      targetNotification({ open: 'inbox-item', id: 'gone', taskId: 't2', projectId: 'p' }, feed),
    ).toMatchObject({ id: 'gone', read: true, taskId: 't2', projectId: 'p', issueId: null });
  });
});
