// The feed of companion notifications: one query per workspace, polled also in the background,
// with marking read that changes the cache at once.

import { queryOptions, useQuery, useQueryClient } from '@tanstack/react-query';
import { useCallback } from 'react';
import { markedAllRead, markedOneRead } from '../core/companionFeed';
import { keys } from '../core/queryKeys';
import type { CompanionNotification } from '../core/records';
import type { CompanionNotificationList, ServiceClient } from '../core/serviceClient';
import { failureMessage } from '../core/serviceError';
import { refreshInterval } from './useTaskStore';

export function companionFeedQueryOptions(
  client: ServiceClient,
  orgId: string,
  pollSeconds: unknown,
) {
  return queryOptions({
    queryKey: keys.companionNotifications(orgId),
    queryFn: () => client.listCompanionNotifications(),
    staleTime: 0,
    refetchInterval: refreshInterval(pollSeconds),
    refetchIntervalInBackground: true,
    refetchOnWindowFocus: true,
    retry: 1,
  });
}

export interface CompanionFeed {
  notifications: CompanionNotification[];
  unread: number;
  unreadCapped: boolean;
  /** The first result is pending. */
  loading: boolean;
  failed: boolean;
  /** The sentence shown when the feed failed, else null. */
  errorText: string | null;
  markAllRead(): Promise<void>;
  markOneRead(notification: CompanionNotification): Promise<void>;
}

const NONE: CompanionNotification[] = [];

export function useCompanionFeed(
  client: ServiceClient,
  orgId: string,
  pollSeconds: unknown,
): CompanionFeed {
  const queryClient = useQueryClient();
  const query = useQuery(companionFeedQueryOptions(client, orgId, pollSeconds));

  const markAllRead = useCallback(async () => {
    const key = keys.companionNotifications(orgId);
    const cached = () => queryClient.getQueryData<CompanionNotificationList>(key);
    // Nothing unread: leave a poll in flight alone.
    if (!markedAllRead(cached())) return;
    // A poll answering now would put the old state back over the change.
    await queryClient.cancelQueries({ queryKey: key });
    const next = markedAllRead(cached());
    if (!next) return;
    queryClient.setQueryData(key, next);
    try {
      await client.markCompanionNotificationsRead({ all: true });
    } catch {
      // The server's state comes back.
      await queryClient.refetchQueries({ queryKey: key }).catch(() => undefined);
    }
  }, [client, queryClient, orgId]);

  const markOneRead = useCallback(
    async (notification: CompanionNotification) => {
      if (notification.read) return;
      const key = keys.companionNotifications(orgId);
      await queryClient.cancelQueries({ queryKey: key });
      const next = markedOneRead(
        queryClient.getQueryData<CompanionNotificationList>(key),
        notification.id,
      );
      if (next) queryClient.setQueryData(key, next);
      try {
        await client.markCompanionNotificationsRead({ ids: [notification.id] });
      } catch {
        // Kept as read until the next refresh.
      }
    },
    [client, queryClient, orgId],
  );

  return {
    notifications: query.data?.notifications ?? NONE,
    unread: query.data?.unread ?? 0,
    unreadCapped: query.data?.unreadCapped ?? false,
    loading: query.isPending,
    failed: query.isError,
    errorText: query.isError ? failureMessage(query.error, 'load your inbox') : null,
    markAllRead,
    markOneRead,
  };
}
