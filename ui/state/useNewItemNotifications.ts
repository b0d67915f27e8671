// Desktop notifications for companion notifications that arrived since the last poll. The seen
// set lives as long as the window's mount, so what was unread at start-up never notifies.

import { useEffect, useRef } from 'react';
import { now } from '../core/clock';
import { emptySeenSet, evaluateNewItems, type SeenSet } from '../core/companionFeed';
import { hourOf, isQuietHour } from '../core/quietHours';
import type { CompanionNotification } from '../core/records';
import { notifyDesktop, type Notify } from './desktopNotifier';

export function useNewItemNotifications(
  feed: { notifications: readonly CompanionNotification[]; loading: boolean; failed: boolean },
  quietHours: { quietHoursStart: number; quietHoursEnd: number },
  notify: Notify = notifyDesktop,
): void {
  const seen = useRef<SeenSet>(emptySeenSet());
  const { notifications, loading, failed } = feed;
  const { quietHoursStart, quietHoursEnd } = quietHours;

  useEffect(() => {
    if (loading || failed) return;
    const quiet = isQuietHour(hourOf(now()), quietHoursStart, quietHoursEnd);
    const result = evaluateNewItems(notifications, seen.current, quiet);
    seen.current = result.seen;
    if (result.message) void notify(result.message);
  }, [notifications, loading, failed, quietHoursStart, quietHoursEnd, notify]);
}
