// Opening an inbox item as a click on its row does: mark it read, then open where it points.
// The inbox rows and a click on an item's desktop notification share it.

import { findOpenTask } from '../../core/mainWindow/detailPane';
import type { CompanionNotification, Task } from '../../core/records';
import { track } from '../../core/track';
import { useMainWindow } from '../../state/mainWindowApi';
import { useCompanionHost } from '../../shared/CompanionHost';
import { openNotification, type NotificationOpener } from './openNotification';

export function useOpenInboxItem(feed: {
  markOneRead(n: CompanionNotification): Promise<unknown>;
}): (n: CompanionNotification) => void {
  const api = useMainWindow();
  const host = useCompanionHost();
  const { state, dispatch, store, projectView, projects } = api;

  const isListedProject = (id: string) => projects.projects.some((p) => p.id === id);
  const opener: NotificationOpener = {
    knownTask: (id) =>
      findOpenTask(id, store.grouped, projectView.tasks, state.lookedUpTask) ?? undefined,
    isListedProject,
    findProjectTask: (projectId, taskId) => api.client.findProjectTask(projectId, taskId),
    openIssue: (issueId) => {
      track('inbox_opened');
      dispatch({ type: 'tab', tab: 'issues' });
      dispatch({ type: 'issuesView', view: { kind: 'detail', issueId } });
    },
    openTask: (task: Task, lookedUp: boolean) => {
      dispatch({ type: 'tab', tab: 'tasks' });
      if (lookedUp) {
        dispatch({ type: 'lookedUpTask', task });
      } else if (task.project.id !== state.projectFilter && isListedProject(task.project.id)) {
        dispatch({ type: 'projectFilter', projectId: task.project.id });
      }
      api.openTask(task, 'inbox');
    },
    openProject: (projectId) => {
      track('inbox_opened');
      dispatch({ type: 'tab', tab: 'tasks' });
      dispatch({ type: 'projectFilter', projectId });
    },
    openExternal: host.openExternal,
    appBaseUrl: host.appBaseUrl,
  };

  return (n: CompanionNotification) => {
    void feed.markOneRead(n);
    void openNotification(n, opener);
  };
}
