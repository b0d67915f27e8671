// Blocked-agent alerts of the main window: a check at mount, on every change of the list, its
// loading flag or the settings, every minute and on visibility changes. The alert memory lives
// as long as the window's mount.

import { useEffect, useRef } from 'react';
import { checkAgentAlerts, type AlertSettings } from '../core/agentAlerts';
import { now } from '../core/clock';
import { hourOf } from '../core/quietHours';
import type { Task } from '../core/records';
import { notifyDesktop, type Notify } from './desktopNotifier';
import { useDayCheck } from './useDayCheck';

export function useAgentAlerts(
  tasks: readonly Task[],
  loading: boolean,
  settings: AlertSettings,
  notify: Notify = notifyDesktop,
): void {
  const memory = useRef<ReadonlySet<string>>(new Set());
  const delivering = useRef(false);
  const beat = useDayCheck();
  const { agentAlertsEnabled, quietHoursStart, quietHoursEnd } = settings;

  useEffect(() => {
    if (loading || delivering.current) return;
    const check = checkAgentAlerts(
      tasks,
      memory.current,
      { agentAlertsEnabled, quietHoursStart, quietHoursEnd },
      hourOf(now()),
    );
    memory.current = check.memory;
    if (!check.message) return;
    delivering.current = true;
    void notify(check.message).finally(() => {
      delivering.current = false;
    });
  }, [tasks, loading, agentAlertsEnabled, quietHoursStart, quietHoursEnd, beat, notify]);
}
