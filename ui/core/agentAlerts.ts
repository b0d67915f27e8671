// Blocked-agent alerts: which blocked tasks to alarm about at a check, and the alert's text. The
// memory holds the ids blocked at the last check, so one blocked spell alerts at most once.

import { isBlocked } from './agentWork';
import type { DesktopMessage } from './desktopNotifications';
import { isQuietHour } from './quietHours';
import type { Task } from './records';

export interface AlertSettings {
  agentAlertsEnabled: boolean;
  quietHoursStart: number;
  quietHoursEnd: number;
}

export interface AlertCheck {
  /** The ids blocked now: the memory for the next check. */
  memory: Set<string>;
  /** The notification to send, or null. */
  message: DesktopMessage | null;
}

export const AGENT_ALERT_TITLE = 'An agent needs you';

export function agentAlertBody(alarmed: readonly Task[]): string {
  const [task] = alarmed;
  if (alarmed.length === 1 && task) {
    return `${task.assignee?.name || 'An agent'} is blocked on "${task.title}"`;
  }
  return `${alarmed.length} delegated tasks are blocked and need you`;
}

/** One check over the current list at the given local hour. */
export function checkAgentAlerts(
  tasks: readonly Task[],
  memory: ReadonlySet<string>,
  settings: AlertSettings,
  hour: number,
): AlertCheck {
  const blocked = tasks.filter(isBlocked);
  const enabled =
    settings.agentAlertsEnabled &&
    !isQuietHour(hour, settings.quietHoursStart, settings.quietHoursEnd);
  const alarmed = enabled ? blocked.filter((t) => !memory.has(t.id)) : [];
  return {
    memory: new Set(blocked.map((t) => t.id)),
    message:
      alarmed.length > 0
        ? { title: AGENT_ALERT_TITLE, body: agentAlertBody(alarmed), target: { open: 'agents' } }
        : null,
  };
}
