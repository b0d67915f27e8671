// What the main window hands the views inside it: the session and its client, the task store,
// the project list, the delegated tasks, the window's state with its dispatcher and layout, and
// the wiring between views. Views of any folder read it through `useMainWindow`.

import { createContext, useContext, useEffect, useMemo, useReducer, useRef, useState } from 'react';
import { findOpenTask } from '../core/mainWindow/detailPane';
import { layoutFor, type Layout } from '../core/mainWindow/layout';
import {
  initialMainWindowState,
  mainWindowReducer,
  type MainWindowAction,
  type MainWindowState,
} from '../core/mainWindow/windowState';
import type { StoredToken, Task } from '../core/records';
import type { ServiceClient } from '../core/serviceClient';
import { now as clockNow } from '../core/clock';
import { track } from '../core/track';
import { useDayClock } from './useDayClock';
import { useProjects, type ProjectListHolder } from './useProjects';
import { useTaskStore, type TaskStore } from './useTaskStore';
import { useDelegatedTasks, type DelegatedTasks } from './useDelegatedTasks';
import { useProjectTasks, type ProjectView } from './useProjectTasks';

export interface MainWindowApi {
  session: StoredToken;
  client: ServiceClient;
  store: TaskStore;
  projects: ProjectListHolder;
  delegated: DelegatedTasks;
  /** The filtered project's own tasks (all assignees), while a project filter is on. */
  projectView: ProjectView;
  /** Today's local date key, from the day clock. */
  today: string;
  /** When the window mounted (the clock's milliseconds): the first run's brief looks back from it. */
  mountedAt: number;
  state: MainWindowState;
  dispatch(action: MainWindowAction): void;
  layout: Layout;
  /** Opens a task of the user's lists in the details pane (records `task_detail_opened`). */
  openTask(task: Task, source?: string): void;
  /** Tab `tasks`, then the quick-add field takes focus on the next tick. */
  focusQuickAdd(): void;
  /** The task list gives the frame the way to focus its quick-add field; null when it goes. */
  setQuickAddFocuser(focus: (() => void) | null): void;
}

export const MainWindowContext = createContext<MainWindowApi | null>(null);

export function useMainWindow(): MainWindowApi {
  const api = useContext(MainWindowContext);
  if (!api) throw new Error('useMainWindow: no main window above this component');
  return api;
}

export function useWindowWidth(): number {
  const [width, setWidth] = useState(() => window.innerWidth);
  useEffect(() => {
    const onResize = () => setWidth(window.innerWidth);
    window.addEventListener('resize', onResize);
    return () => window.removeEventListener('resize', onResize);
  }, []);
  return width;
}

/**
 * Builds what the main window hands its views: the task store, projects, delegated tasks and
 * project view of the session, the window's state and layout, and the wiring between views.
 */
export function useMainWindowApi(
  session: StoredToken,
  client: ServiceClient,
  pollSeconds: unknown,
): MainWindowApi {
  const store = useTaskStore(session, pollSeconds, client);
  const projects = useProjects(session.org_id, client);
  const delegated = useDelegatedTasks(client, session.org_id, pollSeconds);
  const today = useDayClock();
  const [mountedAt] = useState(clockNow);
  const [state, dispatch] = useReducer(mainWindowReducer, undefined, initialMainWindowState);
  const layout = layoutFor(useWindowWidth());
  const projectView = useProjectTasks(
    state.projectFilter,
    !state.myDay,
    pollSeconds,
    client,
    today,
  );

  // The open task is cleared once it has left every list.
  const resolves =
    findOpenTask(state.openTaskId, store.grouped, projectView.tasks, state.lookedUpTask) !== null;
  useEffect(() => {
    if (state.openTaskId !== null && !resolves && !store.loading) {
      dispatch({ type: 'openTask', taskId: null });
    }
  }, [state.openTaskId, resolves, store.loading]);

  const quickAddFocuser = useRef<(() => void) | null>(null);
  const wiring = useMemo(
    () => ({
      openTask: (task: Task, source?: string) => {
        track('task_detail_opened', source ? { source } : {});
        dispatch({ type: 'openTask', taskId: task.id });
      },
      focusQuickAdd: () => {
        dispatch({ type: 'tab', tab: 'tasks' });
        setTimeout(() => quickAddFocuser.current?.(), 0);
      },
      setQuickAddFocuser: (focus: (() => void) | null) => {
        quickAddFocuser.current = focus;
      },
    }),
    [],
  );

  return useMemo(
    () => ({
      session,
      client,
      store,
      projects,
      delegated,
      projectView,
      today,
      mountedAt,
      state,
      dispatch,
      layout,
      ...wiring,
    }),
    [
      session,
      client,
      store,
      projects,
      delegated,
      projectView,
      today,
      mountedAt,
      state,
      layout,
      wiring,
    ],
  );
}
