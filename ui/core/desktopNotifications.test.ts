import { describe, expect, it, vi } from 'vitest';
import {
  createShellNotificationService,
  sendDesktopNotification,
  type NotificationPermission,
  type NotificationService,
} from './desktopNotifications';

function service(
  permission: NotificationPermission,
  granted: boolean,
  answer: string,
  failing?: 'show' | 'permission',
) {
  const calls: string[] = [];
  const s: NotificationService = {
    permission: vi.fn(async () => {
      calls.push('permission');
      if (failing === 'permission') throw new Error('no bus');
      return permission;
    }),
    isPermissionGranted: vi.fn(async () => {
      calls.push('granted?');
      return granted;
    }),
    requestPermission: vi.fn(async () => {
      calls.push('request');
      return answer;
    }),
    show: vi.fn(async () => {
      calls.push('show');
      if (failing === 'show') throw new Error('server gone');
    }),
  };
  return { s, calls };
}

const MESSAGE = { title: 'T', body: 'B' };

describe('sending a desktop notification', () => {
  it.each([
    ['granted already', 'granted', false, 'x', ['permission', 'show'], true],
    ['undecided, shell grants', 'default', true, 'x', ['permission', 'granted?', 'show'], true],
    [
      'undecided, request grants',
      'default',
      false,
      'granted',
      ['permission', 'granted?', 'request', 'show'],
      true,
    ],
    ['denied, request grants', 'denied', false, 'granted', ['permission', 'request', 'show'], true],
    ['denied, request refuses', 'denied', false, 'denied', ['permission', 'request'], false],
  ] as const)('%s', async (_, permission, granted, answer, want, sent) => {
    const { s, calls } = service(permission, granted, answer);
    expect(await sendDesktopNotification(s, MESSAGE)).toBe(sent);
    expect(calls).toEqual(want);
    if (sent) expect(s.show).toHaveBeenCalledWith(MESSAGE);
  });

  it.each(['show', 'permission'] as const)('swallows a failing %s', async (failing) => {
    const { s } = service('granted', true, 'granted', failing);
    await expect(sendDesktopNotification(s, MESSAGE)).resolves.toBe(false);
  });
});

describe('the shell notification service', () => {
  it('is undecided until the shell answers, then keeps the answer', async () => {
    const call = vi.fn(async (command: string) =>
      command === 'notification.show' ? null : 'granted',
    );
    const s = createShellNotificationService(call as never);
    expect(await s.permission()).toBe('default');
    expect(await sendDesktopNotification(s, MESSAGE)).toBe(true);
    expect(await s.permission()).toBe('granted');
    expect(await sendDesktopNotification(s, MESSAGE)).toBe(true);
    expect(call.mock.calls).toEqual([
      ['notification.permission'],
      ['notification.show', { title: 'T', body: 'B' }],
      ['notification.show', { title: 'T', body: 'B' }],
    ]);
  });

  it('asks again after a refusal, so a server that appears later is used', async () => {
    let answer = 'denied';
    const call = vi.fn(async (command: string) =>
      command === 'notification.show' ? null : answer,
    );
    const s = createShellNotificationService(call as never);
    expect(await sendDesktopNotification(s, MESSAGE)).toBe(false);
    answer = 'granted';
    expect(await sendDesktopNotification(s, MESSAGE)).toBe(true);
  });

  it('hands the target to the shell as text for the click to bring back', async () => {
    const call = vi.fn(async (command: string) =>
      command === 'notification.show' ? null : 'granted',
    );
    const s = createShellNotificationService(call as never);
    await sendDesktopNotification(s, { ...MESSAGE, target: { open: 'agents' } });
    expect(call.mock.calls[1]).toEqual([
      'notification.show',
      { title: 'T', body: 'B', target: '{"open":"agents"}' },
    ]);
  });
});
