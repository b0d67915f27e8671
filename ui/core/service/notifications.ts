// The companion's notifications: the list with its unread count, and marking them read.

import { arrayOrEmpty, asRecord, numberOrNull } from '../json';
import { normalizeCompanionNotification, type CompanionNotification } from '../records';
import type { RestClient } from '../restClient';
import { builtOnce } from './shared';

export interface CompanionNotificationList {
  notifications: CompanionNotification[];
  unread: number;
  unreadCapped: boolean;
}

export type MarkReadRequest = { all: true } | { ids: readonly string[] };

export interface NotificationOps {
  listCompanionNotifications(): Promise<CompanionNotificationList>;
  markCompanionNotificationsRead(request: MarkReadRequest): Promise<{ updated: number }>;
}

export function notificationOps(rest: RestClient): NotificationOps {
  const json = rest.requestJson.bind(rest);
  // Polled: an unchanged answer is the list built before.
  const listFrom = builtOnce((answer): CompanionNotificationList => {
    const r = asRecord(answer);
    const notifications = arrayOrEmpty(r.notifications).map(normalizeCompanionNotification);
    const unread = numberOrNull(r.unread) ?? notifications.filter((n) => !n.read).length;
    return { notifications, unread, unreadCapped: r.unreadCapped === true };
  });
  return {
    async listCompanionNotifications() {
      return listFrom(await json('/notifications/companion', { reuse: true }));
    },

    async markCompanionNotificationsRead(request) {
      let body: Record<string, unknown> = {};
      if ('all' in request && request.all) body = { all: true };
      else if ('ids' in request && request.ids.length > 0) body = { ids: [...request.ids] };
      const r = asRecord(await json('/notifications/companion/read', { method: 'POST', body }));
      return { updated: numberOrNull(r.updated) ?? 0 };
    },
  };
}
