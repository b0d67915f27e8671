// Clicks on the app's desktop notifications, as the shell reports them to the main window.

import { useEffect, useRef } from 'react';
import { parseTarget, type NotificationTarget } from '../core/notificationTarget';
import { listen } from '../core/shell/shell';

export const NOTIFICATION_ACTION_EVENT = 'notification-action';

/** Calls `onClick` with where each clicked notification leads; unknown targets are ignored. */
export function useNotificationClicks(
  onClick: (target: NotificationTarget) => void,
  listenTo: typeof listen = listen,
): void {
  const latest = useRef(onClick);
  latest.current = onClick;
  useEffect(
    () =>
      listenTo(NOTIFICATION_ACTION_EVENT, (payload: unknown) => {
        const target = parseTarget(payload);
        if (target) latest.current(target);
      }),
    [listenTo],
  );
}
