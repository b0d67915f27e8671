// The `inbox` tab: the header with the unread count and "Mark all read", then the list. A click
// on a row marks it read and opens where it points.

import { inboxCountText } from '../../core/companionFeed';
import { findOpenTask } from '../../core/mainWindow';
import type { CompanionNotification, Task } from '../../core/records';
import { track } from '../../core/track';
import { useMainWindow } from '../../state/mainWindowApi';
import { useCompanionFeed } from '../../state/useCompanionFeed';
import { useSettings } from '../../state/useSettings';
import { useCompanionHost } from '../../shared/CompanionHost';
import { ViewHeader } from '../mainWindow/ViewHeader';
import { InboxList } from './InboxList';
import { openNotification, type NotificationOpener } from './openNotification';

export function InboxTab() {
  const api = useMainWindow();
  const host = useCompanionHost();
  const [settings] = useSettings();
  const feed = useCompanionFeed(api.client, api.session.org_id, settings.pollSeconds);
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

  const open = (n: CompanionNotification) => {
    void feed.markOneRead(n);
    void openNotification(n, opener);
  };

  const markAll = () => {
    track('inbox_marked_read', { count: feed.unread });
    void feed.markAllRead();
  };

  return (
    <>
      {api.layout.wide ? (
        <ViewHeader title="Inbox" count={inboxCountText(feed.unread, feed.unreadCapped)}>
          {feed.unread > 0 ? (
            <button type="button" className="button-secondary button-small" onClick={markAll}>
              Mark all read
            </button>
          ) : null}
        </ViewHeader>
      ) : null}
      <InboxList
        notifications={feed.notifications}
        loading={feed.loading}
        errorText={feed.errorText}
        onOpen={open}
      />
    </>
  );
}
