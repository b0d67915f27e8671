// The main window's periodic companion work, drawing nothing: blocked-agent alerts, desktop
// notifications for new inbox items, the daily reminder, the away brief's one-time switch
// to the `agents` tab, and where a click on one of those notifications leads.

import { useCallback, useRef } from 'react';
import { targetNotification, type NotificationTarget } from '../../core/notificationTarget';
import { track } from '../../core/track';
import { useMainWindow } from '../../state/mainWindowApi';
import { useAgentAlerts } from '../../state/useAgentAlerts';
import { useAgentBrief, useBriefFirstDue } from '../../state/useAgentBrief';
import { useCompanionFeed } from '../../state/useCompanionFeed';
import { useDailyReminder } from '../../state/useDailyReminder';
import { useNewItemNotifications } from '../../state/useNewItemNotifications';
import { useNotificationClicks } from '../../state/useNotificationClicks';
import { useSettings } from '../../state/useSettings';
import { useOpenInboxItem } from '../inbox/useOpenInboxItem';

export function CompanionChecks() {
  const { client, session, delegated, store, state, dispatch, mountedAt } = useMainWindow();
  const [settings, writeSettings] = useSettings();

  useAgentAlerts(delegated.tasks, delegated.loading, settings);

  const feed = useCompanionFeed(client, session.org_id, settings.pollSeconds);
  useNewItemNotifications(feed, settings);

  // The shell has already shown the window; a whole-window settings view would hide the target.
  const openInboxItem = useOpenInboxItem(feed);
  useNotificationClicks((target: NotificationTarget) => {
    dispatch({ type: 'settings', open: false });
    if (target.open === 'inbox-item') openInboxItem(targetNotification(target, feed.notifications));
    else if (target.open === 'my-tasks') dispatch({ type: 'sidebarMyTasks' });
    else dispatch({ type: 'tab', tab: target.open });
  });

  const storeRemindedDate = useCallback(
    (lastRemindedDate: string) => writeSettings({ lastRemindedDate }),
    [writeSettings],
  );
  useDailyReminder(
    {
      dueToday: store.grouped.today.length,
      overdue: store.grouped.overdue.length,
      loading: store.loading,
      offline: store.offline,
    },
    settings,
    storeRemindedDate,
  );

  const brief = useAgentBrief(
    delegated.tasks,
    settings.lastAgentBriefSeenAt,
    store.offline,
    (lastAgentBriefSeenAt) => writeSettings({ lastAgentBriefSeenAt }),
    mountedAt,
  );
  const tab = useRef(state.tab);
  tab.current = state.tab;
  useBriefFirstDue(!delegated.loading, brief.due, () => {
    track('agent_brief_shown');
    if (tab.current === 'tasks') dispatch({ type: 'tab', tab: 'agents' });
  });

  return null;
}
