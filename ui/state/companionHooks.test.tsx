import { QueryClient, QueryClientProvider } from '@tanstack/react-query';
import { act, renderHook, waitFor } from '@testing-library/react';
import type { ReactNode } from 'react';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { setClock } from '../core/clock';
import { normalizeCompanionNotification, normalizeTask, type Task } from '../core/records';
import type { CompanionNotificationList, ServiceClient } from '../core/serviceClient';
import { httpError } from '../core/serviceError';
import { useAgentAlerts } from './useAgentAlerts';
import { useCompanionFeed } from './useCompanionFeed';
import { useDailyReminder } from './useDailyReminder';
import { useDelegatedTasks } from './useDelegatedTasks';
import { useNewItemNotifications } from './useNewItemNotifications';
import { useWeeklyRecap } from './useWeeklyRecap';

afterEach(() => {
  setClock(null);
  vi.useRealTimers();
});

function wrapperWith(queryClient = new QueryClient()) {
  return ({ children }: { children: ReactNode }) => (
    <QueryClientProvider client={queryClient}>{children}</QueryClientProvider>
  );
}

const at = (y: number, m: number, d: number, h: number, min = 0) =>
  new Date(y, m - 1, d, h, min).getTime();

describe('delegated tasks', () => {
  it('asks for the last two weeks and derives state, blocked and active count', async () => {
    setClock(() => at(2026, 3, 5, 10));
    const list = vi.fn(async () => ({
      tasks: [
        normalizeTask({ id: 'a', status: 'BLOCKED' }),
        normalizeTask({ id: 'b', status: 'DONE' }),
      ],
      total: 2,
    }));
    const client = { listDelegatedToAgents: list } as unknown as ServiceClient;
    const { result } = renderHook(() => useDelegatedTasks(client, 'org', 60), {
      wrapper: wrapperWith(),
    });
    expect(result.current.loading).toBe(true);
    await waitFor(() => expect(result.current.loading).toBe(false));
    expect(list).toHaveBeenCalledWith({ limit: 100, includeDoneSince: '2026-02-19' });
    expect(result.current).toMatchObject({
      agentState: 'needs-you',
      activeCount: 1,
      failed: false,
    });
    expect(result.current.blocked.map((t) => t.id)).toEqual(['a']);
  });

  it('retries once, then reports the failure while keeping the last result', async () => {
    let fail = false;
    const list = vi.fn(async () => {
      if (fail) throw httpError(500, '');
      return { tasks: [normalizeTask({ id: 'a', status: 'TODO' })], total: 1 };
    });
    const client = { listDelegatedToAgents: list } as unknown as ServiceClient;
    const queryClient = new QueryClient({ defaultOptions: { queries: { retryDelay: 0 } } });
    const { result } = renderHook(() => useDelegatedTasks(client, 'org', 60), {
      wrapper: wrapperWith(queryClient),
    });
    await waitFor(() => expect(result.current.tasks).toHaveLength(1));
    fail = true;
    list.mockClear();
    act(() => result.current.refetch());
    await waitFor(() => expect(result.current.failed).toBe(true));
    expect(list).toHaveBeenCalledTimes(2);
    expect(result.current.tasks).toHaveLength(1);
    expect(result.current.agentState).toBe('working');
  });
});

const note = (id: string, read = false) =>
  normalizeCompanionNotification({ id, type: 'X', title: `Note ${id}`, read, createdAt: '' });

function feedClient(feed: CompanionNotificationList, markFails = false) {
  let current = feed;
  const mark = vi.fn(async () => {
    if (markFails) throw httpError(503, '');
    return { updated: 1 };
  });
  return {
    client: {
      listCompanionNotifications: vi.fn(async () => current),
      markCompanionNotificationsRead: mark,
    } as unknown as ServiceClient,
    mark,
    set: (next: CompanionNotificationList) => (current = next),
  };
}

describe('companion feed', () => {
  it('marks one read in the cache at once and sends its id; a read one sends nothing', async () => {
    const { client, mark } = feedClient({
      notifications: [note('a'), note('b', true)],
      unread: 1,
      unreadCapped: false,
    });
    const { result } = renderHook(() => useCompanionFeed(client, 'org', 60), {
      wrapper: wrapperWith(),
    });
    await waitFor(() => expect(result.current.loading).toBe(false));
    await act(() => result.current.markOneRead(result.current.notifications[1]!));
    expect(mark).not.toHaveBeenCalled();
    let marking: Promise<void> | undefined;
    act(() => {
      marking = result.current.markOneRead(result.current.notifications[0]!);
    });
    await waitFor(() => expect(result.current.unread).toBe(0));
    await act(() => marking!);
    expect(result.current.notifications[0]!.read).toBe(true);
    expect(mark).toHaveBeenCalledWith({ ids: ['a'] });
  });

  it('brings the unread items back when marking all read fails', async () => {
    const feed = { notifications: [note('a'), note('b')], unread: 2, unreadCapped: true };
    const { client, mark } = feedClient(feed, true);
    const { result } = renderHook(() => useCompanionFeed(client, 'org', 60), {
      wrapper: wrapperWith(),
    });
    await waitFor(() => expect(result.current.unread).toBe(2));
    await act(() => result.current.markAllRead());
    expect(mark).toHaveBeenCalledWith({ all: true });
    await waitFor(() => expect(result.current.unread).toBe(2));
    expect(result.current.unreadCapped).toBe(true);
    expect(result.current.notifications.every((n) => !n.read)).toBe(true);
  });

  it('words a failed feed for the inbox', async () => {
    const client = {
      listCompanionNotifications: vi.fn(async () => {
        throw { status: 403, code: null, message: '', data: {} };
      }),
    } as unknown as ServiceClient;
    const queryClient = new QueryClient({ defaultOptions: { queries: { retryDelay: 0 } } });
    const { result } = renderHook(() => useCompanionFeed(client, 'org', 60), {
      wrapper: wrapperWith(queryClient),
    });
    await waitFor(() => expect(result.current.failed).toBe(true));
    expect(result.current.errorText).toBe('You do not have permission to load your inbox.');
  });
});

describe('checks that notify', () => {
  const blocked = (id: string): Task =>
    normalizeTask({ id, title: id, status: 'BLOCKED', assignee: { id: 'x', name: 'Ada' } });
  const quiet = { agentAlertsEnabled: true, quietHoursStart: 22, quietHoursEnd: 8 };

  it('alerts after the list loaded, not again on the minute beat', async () => {
    vi.useFakeTimers({ toFake: ['setInterval', 'clearInterval'] });
    setClock(() => at(2026, 5, 8, 10));
    const notify = vi.fn(async () => true);
    const { rerender } = renderHook(
      ({ tasks, loading }) => useAgentAlerts(tasks, loading, quiet, notify),
      { initialProps: { tasks: [] as Task[], loading: true } },
    );
    rerender({ tasks: [blocked('a')], loading: false });
    await act(async () => vi.advanceTimersByTime(60_000));
    expect(notify).toHaveBeenCalledTimes(1);
    expect(notify).toHaveBeenCalledWith({
      title: 'An agent needs you',
      body: 'Ada is blocked on "a"',
      target: { open: 'agents' },
    });
  });

  it('announces a new feed item and skips a failed evaluation', () => {
    setClock(() => at(2026, 5, 8, 10));
    const notify = vi.fn(async () => true);
    const hours = { quietHoursStart: 22, quietHoursEnd: 8 };
    const { rerender } = renderHook(
      (feed: { notifications: ReturnType<typeof note>[]; loading: boolean; failed: boolean }) =>
        useNewItemNotifications(feed, hours, notify),
      { initialProps: { notifications: [note('a')], loading: false, failed: false } },
    );
    rerender({ notifications: [note('b'), note('a')], loading: false, failed: true });
    expect(notify).not.toHaveBeenCalled();
    rerender({ notifications: [note('b'), note('a')], loading: false, failed: false });
    expect(notify).toHaveBeenCalledWith({
      title: 'Note b',
      body: '',
      target: { open: 'inbox-item', id: 'b' },
    });
  });

  it('reminds once after the hour, stores the day first, and not again after a restart', async () => {
    vi.useFakeTimers({ toFake: ['setInterval', 'clearInterval'] });
    let clock = at(2026, 5, 8, 8, 59);
    setClock(() => clock);
    const stored: string[] = [];
    const settings = {
      remindersEnabled: true,
      reminderHour: 9,
      lastRemindedDate: null as string | null,
    };
    const store = (d: string) => {
      stored.push(d);
      settings.lastRemindedDate = d;
    };
    const notify = vi.fn(async () => {
      expect(stored).toEqual(['2026-05-08']);
      return false; // refused: the day still counts
    });
    const list = { dueToday: 2, overdue: 0, loading: false, offline: false };
    const first = renderHook(() => useDailyReminder(list, { ...settings }, store, notify));
    expect(notify).not.toHaveBeenCalled();
    clock = at(2026, 5, 8, 9, 0);
    await act(async () => vi.advanceTimersByTime(60_000));
    expect(notify).toHaveBeenCalledWith({
      title: 'Brevora Tasks',
      body: '2 due today',
      target: { open: 'my-tasks' },
    });
    first.unmount();
    clock = at(2026, 5, 8, 10);
    renderHook(() => useDailyReminder(list, { ...settings }, store, notify));
    expect(notify).toHaveBeenCalledTimes(1);
  });

  it.each([
    ['offline', { offline: true }],
    ['loading', { loading: true }],
  ])('does not remind while %s', (_, change) => {
    setClock(() => at(2026, 5, 8, 12));
    const notify = vi.fn(async () => true);
    const store = vi.fn();
    const list = { dueToday: 1, overdue: 1, loading: false, offline: false, ...change };
    renderHook(() =>
      useDailyReminder(
        list,
        { remindersEnabled: true, reminderHour: 9, lastRemindedDate: null },
        store,
        notify,
      ),
    );
    expect(notify).not.toHaveBeenCalled();
    expect(store).not.toHaveBeenCalled();
  });
});

describe('weekly recap', () => {
  const done = (id: string, day: number) =>
    normalizeTask({ id, status: 'DONE', completedAt: new Date(2026, 4, day, 12).toISOString() });

  it('fetches the figures on a Friday from Monday on, and shows nothing when none was closed', async () => {
    setClock(() => at(2026, 5, 8, 15));
    const listMyTasks = vi.fn(async () => ({ tasks: [done('a', 5), done('old', 1)], total: 2 }));
    const listDelegatedToAgents = vi.fn(async () => ({ tasks: [done('b', 6)], total: 1 }));
    const client = { listMyTasks, listDelegatedToAgents } as unknown as ServiceClient;
    const store = vi.fn();
    const { result } = renderHook(
      () => useWeeklyRecap(client, 'org', '2026-05-08', false, '2026-04-27', store),
      { wrapper: wrapperWith() },
    );
    await waitFor(() => expect(result.current.figures).not.toBeNull());
    expect(listMyTasks).toHaveBeenCalledWith({ includeDoneSince: '2026-05-04', limit: 500 });
    expect(listDelegatedToAgents).toHaveBeenCalledWith({
      includeDoneSince: '2026-05-04',
      limit: 200,
    });
    expect(result.current.figures).toMatchObject({ myDone: 1, agentDone: 1, total: 2 });
    act(() => result.current.dismiss());
    expect(store).toHaveBeenCalledWith('2026-05-04');
  });

  it.each([
    ['Thursday', '2026-05-07', null, false],
    ['Friday, dismissed', '2026-05-08', '2026-05-04', false],
    ['Friday, offline', '2026-05-08', null, true],
  ])('asks nothing on %s', (_, today, stored, offline) => {
    const listMyTasks = vi.fn();
    const client = { listMyTasks, listDelegatedToAgents: vi.fn() } as unknown as ServiceClient;
    const { result } = renderHook(
      () => useWeeklyRecap(client, 'org', today, offline, stored, vi.fn()),
      { wrapper: wrapperWith() },
    );
    expect(result.current.figures).toBeNull();
    expect(listMyTasks).not.toHaveBeenCalled();
  });
});
