// Opening a companion notification from the main window: an issue in the app, a task the window
// knows or can look up, a listed project, or else the web app in the browser.

import { fallbackPlan, planOpenNotification, type OpenPlan } from '../../core/companionFeed';
import { projectLink, webAppPage } from '../../core/links';
import type { CompanionNotification, Task } from '../../core/records';

export interface NotificationOpener {
  /** A task the window holds: the user's list, the filtered project's list, the looked-up task. */
  knownTask(taskId: string): Task | undefined;
  isListedProject(projectId: string): boolean;
  findProjectTask(projectId: string, taskId: string): Promise<Task | null>;
  /** Records `inbox_opened`, switches to `issues` and opens the issue's detail. */
  openIssue(issueId: string): void;
  /**
   * Records `task_detail_opened` with source `inbox`, switches to `tasks` and opens the task;
   * `lookedUp` keeps it as the window's looked-up task.
   */
  openTask(task: Task, lookedUp: boolean): void;
  /** Records `inbox_opened`, switches to `tasks`, My Day off, the project as the filter. */
  openProject(projectId: string): void;
  openExternal(url: string): void;
  appBaseUrl: string;
}

async function run(
  plan: OpenPlan,
  n: CompanionNotification,
  opener: NotificationOpener,
): Promise<void> {
  switch (plan.kind) {
    case 'issue':
      opener.openIssue(plan.issueId);
      return;
    case 'known-task': {
      const task = opener.knownTask(plan.taskId);
      if (task) {
        opener.openTask(task, false);
        return;
      }
      return run(fallbackPlan(n, opener.isListedProject), n, opener);
    }
    case 'lookup-task': {
      let found: Task | null = null;
      try {
        found = await opener.findProjectTask(plan.projectId, plan.taskId);
      } catch {
        found = null;
      }
      if (found) {
        opener.openTask(found, true);
        return;
      }
      return run(fallbackPlan(n, opener.isListedProject), n, opener);
    }
    case 'project':
      opener.openProject(plan.projectId);
      return;
    case 'web':
      opener.openExternal(
        plan.projectId
          ? projectLink(opener.appBaseUrl, plan.projectId)
          : webAppPage(opener.appBaseUrl, '/dashboard'),
      );
      return;
  }
}

export function openNotification(
  n: CompanionNotification,
  opener: NotificationOpener,
): Promise<void> {
  return run(planOpenNotification(n, opener.knownTask, opener.isListedProject), n, opener);
}
