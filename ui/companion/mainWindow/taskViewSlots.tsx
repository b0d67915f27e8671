// The task-experience views in the main window's slots, fed from its session, client, task
// store, projects and settings. Offline (the task store's state) makes each of them read-only.

import { track } from '../../core/track';
import { useMainWindow, useMainWindowFrame } from '../../state/mainWindowApi';
import { useSettings } from '../../state/useSettings';
import { IssueDetail } from '../../tasks/issues/IssueDetail';
import { IssueLogForm } from '../../tasks/issues/IssueLogForm';
import { IssuesView } from '../../tasks/issues/IssuesView';
import { IdeaDetail } from '../../tasks/ideas/IdeaDetail';
import { IdeasView } from '../../tasks/ideas/IdeasView';
import { useCompanionHost } from '../../shared/CompanionHost';
import { TaskDetail } from '../../tasks/taskDetail/TaskDetail';
import type {
  IdeaDetailSlotProps,
  IssueDetailSlotProps,
  IssueLogSlotProps,
  TaskDetailSlotProps,
} from './slotProps';

export function TaskDetailSlot({ task, agent, extraAssignees, onClose }: TaskDetailSlotProps) {
  const { session, client, store } = useMainWindow();
  return (
    <TaskDetail
      task={task}
      source={agent ? 'agent' : 'mine'}
      orgId={session.org_id}
      client={client}
      store={store}
      readOnly={store.offline}
      agents={extraAssignees}
      onBack={onClose}
    />
  );
}

export function IssueDetailSlot({ issueId, onClose }: IssueDetailSlotProps) {
  const { session, client, store } = useMainWindow();
  return (
    <IssueDetail
      issueId={issueId}
      orgId={session.org_id}
      client={client}
      readOnly={store.offline}
      onBack={onClose}
    />
  );
}

export function IssueLogSlot({ projectId, onLogged, onCancel }: IssueLogSlotProps) {
  const { session, client, projects } = useMainWindowFrame();
  return (
    <IssueLogForm
      orgId={session.org_id}
      client={client}
      projects={projects.allProjects}
      presetProjectId={projectId}
      defaultProjectId={null}
      onLogged={onLogged}
      onCancel={onCancel}
    />
  );
}

export function IssuesTab() {
  const { session, client, store, projects, dispatch } = useMainWindow();
  const [settings, writeSettings] = useSettings();
  return (
    <IssuesView
      orgId={session.org_id}
      userId={session.user_id}
      client={client}
      projects={projects.allProjects}
      offline={store.offline}
      settings={settings}
      writeSettings={writeSettings}
      onOpen={(issue) =>
        dispatch({ type: 'issuesView', view: { kind: 'detail', issueId: issue.id } })
      }
      onLog={() => dispatch({ type: 'issuesView', view: { kind: 'log', projectId: null } })}
    />
  );
}

export function IdeasTab() {
  const { session, client, state, dispatch } = useMainWindowFrame();
  const [settings, writeSettings] = useSettings();
  const host = useCompanionHost();
  return (
    <IdeasView
      orgId={session.org_id}
      client={client}
      statusFilter={settings.ideaStatusFilter}
      storeStatusFilter={(selected) => writeSettings({ ideaStatusFilter: selected })}
      hasHardwareKeyboard={host.hasHardwareKeyboard}
      notice={state.promotedNotice}
      onDismissNotice={() => dispatch({ type: 'promotedNotice', text: null })}
      onOpen={(idea) => {
        track('idea_opened');
        dispatch({ type: 'openIdea', ideaId: idea.id });
      }}
    />
  );
}

export function IdeaDetailSlot({ ideaId, onClose, onPromoted }: IdeaDetailSlotProps) {
  const { session, client, projects } = useMainWindowFrame();
  const host = useCompanionHost();
  return (
    <IdeaDetail
      ideaId={ideaId}
      orgId={session.org_id}
      client={client}
      projects={projects.allProjects}
      appBaseUrl={host.appBaseUrl}
      openExternal={host.openExternal}
      onBack={onClose}
      onPromoted={(title) => {
        onPromoted(title);
        onClose();
      }}
    />
  );
}
