// The `agents` tab: its header with the active count and the needs-you mark, the away brief while
// it is due, then the cockpit. Opening a task shows it in the details pane in agent mode.

import { activeCountText, needsYouMarkText } from '../../core/agentWork';
import type { Task } from '../../core/records';
import { track } from '../../core/track';
import { useMainWindow } from '../../state/mainWindowApi';
import { useAgentBrief } from '../../state/useAgentBrief';
import { useSettings } from '../../state/useSettings';
import { ViewHeader } from '../mainWindow/ViewHeader';
import { AgentCockpit } from './AgentCockpit';
import { AwayBrief } from './AwayBrief';

export function AgentsTab() {
  const { delegated, store, today, layout, dispatch, mountedAt } = useMainWindow();
  const [settings, writeSettings] = useSettings();
  const brief = useAgentBrief(
    delegated.tasks,
    settings.lastAgentBriefSeenAt,
    store.offline,
    (at) => writeSettings({ lastAgentBriefSeenAt: at }),
    mountedAt,
  );
  const openTask = (task: Task) => {
    track('agent_detail_opened');
    dispatch({ type: 'openAgentTask', taskId: task.id });
  };
  const mark = needsYouMarkText(delegated.blocked.length);

  return (
    <>
      {layout.wide ? (
        <ViewHeader
          title="Agents"
          count={activeCountText(delegated.activeCount)}
          mark={mark ? <span className="agent-needs-mark">{mark}</span> : null}
        />
      ) : null}
      {brief.due ? (
        <AwayBrief brief={brief.brief} onDismiss={brief.dismiss} onOpenTask={openTask} />
      ) : null}
      <AgentCockpit
        tasks={delegated.tasks}
        loading={delegated.loading}
        failed={delegated.failed}
        filter={settings.agentFilter}
        onFilterChange={(agentFilter) => writeSettings({ agentFilter })}
        onOpenTask={openTask}
        today={today}
      />
    </>
  );
}
